/*
 * Asks for two paths on a full-screen form and saves them in two small text files. The two path
 * strings are the state the steps share: loading fills them, editing changes them, and both
 * writers read them. Run fixes the order, which matters because the old local file must be deleted
 * before its replacement is written, and the screen cleared before the delete command can print on
 * it.
 */
#include "setup/setup_flow.h"

#include "dos/dos.h"
#include "dos/text_lines.h"
#include "setup/widgets.h"

namespace mivo {
namespace {

constexpr const char* kConfigName = "MIVONEWS.CFG";
constexpr const char* kLocalConfigName = "MIVONEWS.LCL";

constexpr int kBlack = 0, kBlue = 1, kLightGrey = 7, kLightCyan = 11, kYellow = 14,
              kWhite = 15;

constexpr std::uint8_t kFieldColumn = 12;
constexpr std::uint8_t kFieldWidth = 50;

void WriteAt(Console& c, int column, int row, std::string_view text) {
  c.MoveCursor(column, row);
  c.Write(text);
}

}  // namespace

void SetupFlow::Run() {
  LoadConfiguration();
  DrawForm();
  EditFields();
  WriteConfiguration();
  // The old local-mode file goes through the command interpreter; what it
  // prints stays on the cleared screen until the closing messages.
  RunShellCommand(console_, "Del mivonews.lcl", shell_);
  WriteLocalConfiguration();
  ShowClosingMessages();
}

void SetupFlow::LoadConfiguration() {
  TextFile file;
  // A result other than 0 means the file did not open; an empty one is then created and the
  // defaults stay in memory until WriteConfiguration stores them.
  if (OpenText(file, kConfigName) != 0) {
    CreateText(file, kConfigName);
    CloseText(file);
    door_info_path_ = "C:\\BBS\\DORINFO1.DEF";
    install_dir_ = "C:\\MIVO\\MIVONEWS";
    return;
  }
  // The lines have no labels, so their order is the format: door information path, then install
  // directory, just as WriteConfiguration writes them.
  door_info_path_ = WithoutTrailingBlanks(ReadLine(file));
  install_dir_ = WithoutTrailingBlanks(ReadLine(file));
  CloseText(file);
}

void SetupFlow::DrawForm() {
  Console& c = console_;
  FillScreen(c, 177);
  c.SetBackground(kBlue);
  DrawShadowBox(c, 5, 2, 70, 2);
  DrawShadowBox(c, 10, 8, 60, 9);
  DrawShadowBox(c, 20, 21, 40, 2);
  c.SetForeground(kWhite);
  c.MoveCursor(7, 3);
  c.Write(" Configuratie van Mivo-News");
  c.Write("   ");
  c.Write(kAuthorCredit);
  WriteAt(c, 12, 9, "Geef de path + filenaam van de DORINFO#.DEF op");
  WriteAt(c, 12, 10, "bv. C:\\BBS\\DORINFO1.DEF");
  WriteAt(c, 12, 13, "Geef hieronder de path op waar Mivo-News in ge-");
  WriteAt(c, 12, 14, "installeerd is.");
  c.SetForeground(kLightCyan);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
  // final 2 would become part of the escape.
  WriteAt(c, 30, 22, "Mivo-News v1.2\xE2" "2");
  c.SetBackground(kLightGrey);
  c.SetForeground(kYellow);
  // One cell more than the field's width: 51 blanks, covering columns 12 to 62.
  WriteAt(c, kFieldColumn, 15, std::string(kFieldWidth + 1, ' '));
}

void SetupFlow::EditFields() {
  // Rows 11 and 15 lie directly under the prompts DrawForm put on rows 9-10 and 13-14.
  EditField(console_, door_info_path_, kFieldColumn, 11, kFieldWidth, door_info_path_);
  EditField(console_, install_dir_, kFieldColumn, 15, kFieldWidth, install_dir_);
}

void SetupFlow::WriteConfiguration() {
  // The new file replaces the old one only once it is complete, so a failed
  // write leaves the old configuration as it was.
  TextFile file;
  CreateTextReplacing(file, kConfigName, *console_.GetServices().end);
  // The form is wiped only after the file could be created; the delete command's output then lands
  // on a black, empty screen.
  console_.SetBackground(kBlack);
  console_.EraseWindow();
  WriteText(file, door_info_path_);
  WriteLineEnd(file);
  WriteText(file, install_dir_);
  WriteLineEnd(file);
  CloseText(file);
}

void SetupFlow::WriteLocalConfiguration() {
  TextFile file;
  CreateTextReplacing(file, kLocalConfigName, *console_.GetServices().end);
  // The first line names a file in the install directory, although this file itself is written to
  // the current one: C:\MIVO\MIVONEWS gives C:\MIVO\MIVONEWS\MIVONEWS.LCL.
  WriteText(file, install_dir_ + "\\MIVONEWS.LCL");
  WriteLineEnd(file);
  WriteText(file, install_dir_);
  WriteLineEnd(file);
  CloseText(file);
}

void SetupFlow::ShowClosingMessages() {
  Console& c = console_;
  c.EraseWindow();
  c.SetForeground(kLightGrey);
  c.Write("Setup is klaar, u kunt Mivo-News nu gebruiken.");
  c.NewLine();
  c.SetForeground(kWhite);
  c.Write("Start hem lokaal op door \"MIVONEWS !\" te typen.");
  c.NewLine();
  c.SetForeground(kLightGrey);
  // Leaves the messages up for a second, since the program ends right after Run returns.
  c.PauseMs(1000);
}

}  // namespace mivo
