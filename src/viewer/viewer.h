// The door's main program: start-up with the configuration file and the page
// catalogue, the navigation loop with its menu bar, and the three ends of the
// program (end of pages, exit, configuration error).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/counted_string.h"
#include "console/console.h"
#include "doorlink/caller_session.h"

namespace mivo {

// Whose session it is and where its files are, from the first word of the
// command line: exactly "!" is the sysop's local session, with its files in
// the current directory; any other word is the door's directory, for a
// caller's session.
struct DoorSession {
  static DoorSession FromFirstWord(const CountedString& word);
  bool local = false;
  CountedString directory;  // a caller's session only
};

// The menu bar's keys beside the arrows: D moves left, C right (as the
// cursor keys' ESC [ D and ESC [ C end), Enter chooses.
constexpr KeyCode kKeyUpperD = 'D';
constexpr KeyCode kKeyUpperC = 'C';
constexpr KeyCode kKeyEnter = 13;

// The door ends through the console's program end.
class Viewer {
 public:
  Viewer(Console& console, CallerSession& link, DoorSession session);

  // The drop file named on the command line: it stands for the door
  // information file of the configuration, which is then not read.
  void UseDropFile(const DoorInfo& info, const CountedString& path);

  // The main body: start-up, then the navigation loop. Never returns.
  [[noreturn]] void MainBody();
  // Start-up up to the navigation loop: configuration, door information,
  // page count, page 1 and the menu bar.
  void StartUp();
  // The rest of start-up: the page count, page 1 and the menu bar (all of it
  // for the web edition, which reads no configuration).
  void OpenCatalogue();
  // One pass of the navigation loop: one key and what it does.
  void NavigationPass();
  [[noreturn]] void NavigationLoop();

  CountedString PageFilePath(const CountedString& n) const;
  // "Page (n) of (count)", as ShowPageLine draws it.
  CountedString PageLine() const;
  // The page shown now, from 1 (the web edition names its screens by it).
  std::int32_t CurrentPage() const { return current_page_; }
  void ShowPageLine();
  void ShowCurrentPage();
  void DrawMenuBar();
  void HighlightChoice(std::uint8_t choice);

  [[noreturn]] void ShowEndOfPages();
  [[noreturn]] void ShowExitScreen();
  [[noreturn]] void ShowConfigError();
  // Each character of text goes through `steps` colours (only the first nine
  // have one of their own) at column column_offset + i of row.
  void ColourCycleText(const CountedString& text, std::uint8_t column_offset, std::uint8_t row,
                       std::uint8_t steps, std::uint8_t step_pause,
                       const std::array<std::uint8_t, 9>& colours);

  bool LocalSession() const { return session_.local; }

  // What start-up read: the configuration's two lines, and whether the series
  // has ended (no page 1).
  bool EndOfPages() const { return end_of_pages_; }
  const CountedString& DoorInfoPath() const { return door_info_path_; }
  const CountedString& InstallDir() const { return install_dir_; }

 private:
  // The configuration file and the door information file it names.
  void ReadConfiguration();
  // A path in the door's directory, or the bare name in a local session.
  CountedString DoorFile(const CountedString& name) const;
  [[noreturn]] void ShowClosingScreen(const char* file_name, const char* headline,
                                      const char* how);
  // A regular end (exit code 0); how: in a few words, for the session log.
  [[noreturn]] void End(const char* how);

  Console& console_;
  CallerSession& link_;
  DoorSession session_;

  std::int32_t page_count_ = 0;
  std::int32_t current_page_ = 1;
  CountedString page_text_;
  CountedString page_count_text_;
  bool end_of_pages_ = false;
  std::uint8_t menu_choice_ = 1;
  CountedString door_info_path_;
  CountedString install_dir_;
  std::optional<DoorInfo> drop_file_;
};

}  // namespace mivo
