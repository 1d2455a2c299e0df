#include "doorlink/door_link.h"

#include <cstring>
#include <utility>

#include "console/dos.h"
#include "console/wait.h"

namespace mivo {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kStatusSeparator = 0xB3;
constexpr std::uint8_t kMessageMark = 0xFE;

}  // namespace

DoorLink::DoorLink(Console& console, Emulator& emulator, LinkOpener opener)
    : console_(console),
      emulator_(emulator),
      opener_(std::move(opener)) {
  // Every wait (pause, key, music) first pushes out what the caller has not
  // been sent yet.
  flush_before_wait_ = console_.AddWaitHook([this] { Flush(); });
}

DoorLink::~DoorLink() {
  flush_before_wait_.Reset();
  hang_up_watch_.Reset();
  if (link_) link_->Flush();
}

// --- Link and keys ---

Link* DoorLink::ActiveLink() {
  if (port_number_ == 0) return nullptr;
  if (link_ && link_port_ == port_number_) return link_.get();
  // Another port: what the old link still holds goes out first, and the old
  // device is closed before the new one is opened (it may be the same one).
  if (link_) {
    link_->Flush();
    hang_up_watch_.Reset();
    link_.reset();
    link_port_ = 0;
  }
  std::string error;
  std::unique_ptr<Link> link = opener_ ? opener_(port_number_, &error) : nullptr;
  if (!link) {
    if (error.empty()) error = "COM" + std::to_string(port_number_) + ": no link to the caller";
    // The terminal goes back to normal before the line is written.
    RunProgramEndHooks();
    SysopLine(error);
    EndProgram(1);
  }
  link_ = std::move(link);
  link_port_ = port_number_;
  // A caller who hangs up during a pause (music, the title animation) is
  // noticed at once, not when the pause is over.
  hang_up_watch_ = console_.WatchForHangUp(link_->WaitHandle(),
                                           [link = link_.get()] { link->CheckHangUp(); });
  return link_.get();
}

void DoorLink::SendRemote(std::uint8_t byte) {
  if (Link* link = ActiveLink()) link->Send(byte);
}

bool DoorLink::RemoteCharReady() {
  Link* link = ActiveLink();
  return link != nullptr && link->CharReady();
}

std::uint8_t DoorLink::RemoteReadChar() {
  Link* link = ActiveLink();
  // No port never has a byte; callers only read after RemoteCharReady.
  if (link == nullptr) return 0;
  // A read that has to wait is a wait like any other: the caller must have
  // everything we sent, and the sysop's mirror must be current.
  if (!link->CharReady()) console_.BeforeWait();
  return link->ReadChar();
}

void DoorLink::Flush() {
  if (link_) link_->Flush();
}

KeyCode DoorLink::ReadCallerKey() {
  const std::uint8_t c = RemoteReadChar();
  if (c != kEsc) return c;
  // ESC stands alone unless the next byte is already here when it is read.
  if (!RemoteCharReady()) return kKeyEscape;
  const std::uint8_t c2 = RemoteReadChar();
  if (c2 != '[') return kKeyOtherSequence;
  // After ESC [ the final byte is waited for however long it takes.
  switch (RemoteReadChar()) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    default: return kKeyOtherSequence;
  }
}

KeyCode DoorLink::ReadKeyEither() {
  if (have_kept_key_) {
    have_kept_key_ = false;
    return kept_key_;
  }
  for (;;) {
    bool caller_has_key = false;
    KeyCode caller_key = 0;
    if (RemoteCharReady()) {
      caller_key = ReadCallerKey();
      caller_has_key = true;
    }
    if (console_.KeyWaiting()) {
      const std::uint8_t k = console_.GetKey();
      const KeyCode sysop_key = k != 0 ? k : static_cast<KeyCode>(256 + console_.GetKey());
      // The caller's key of the same pass is kept, not lost.
      if (caller_has_key) {
        have_kept_key_ = true;
        kept_key_ = caller_key;
      }
      return sysop_key;
    }
    if (caller_has_key) return caller_key;

    // Nothing from either side: flush, refresh the mirror, and sleep until
    // the link or the keyboard has something.
    console_.BeforeWait();
    const Link* link = ActiveLink();
    const int link_handle = link != nullptr ? link->WaitHandle() : -1;
    const Keyboard* keyboard = console_.GetServices().keyboard;
    const int key_handle = keyboard != nullptr ? keyboard->WaitHandle() : -1;
    WaitForInput({link_handle, key_handle});
  }
}

// --- Output channel ---

void DoorLink::SendBoth(const CountedString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!local_only_) SendRemote(text[i]);
    emulator_.EmulatorPutChar(text[i]);
  }
}

void DoorLink::SendRemoteOnly(const CountedString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!local_only_) SendRemote(text[i]);
  }
}

void DoorLink::ShowLocalOnly(const CountedString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) emulator_.EmulatorPutChar(text[i]);
}

void DoorLink::SetColor(std::uint8_t foreground, std::uint8_t background) {
  SendBoth(ColourSequence(foreground, background));
}

void DoorLink::SendCursorPos(std::int16_t row, std::int16_t column) {
  CountedString text;
  text.push_back(kEsc);
  text += "[";
  text += DecimalText(row);
  text += ";";
  text += DecimalText(column);
  text += "H";
  SendRemoteOnly(text);
  ShowLocalOnly(text);
}

void DoorLink::SendClearScreen() {
  CountedString text;
  text.push_back(kEsc);
  text += "[2J";
  SendRemoteOnly(text);
  ShowLocalOnly(text);
}

CountedString DoorLink::ColourSequence(std::uint8_t foreground, std::uint8_t background) {
  CountedString text;
  text.push_back(kEsc);
  text += "[0;";
  if (foreground > 7) {
    text += "1;";
    foreground = static_cast<std::uint8_t>(foreground - 8);
  }
  if (background > 7) {
    text += "5;";
    background = static_cast<std::uint8_t>(background - 8);
  }
  text += "3";
  text += AnsiColourDigit(foreground);
  text += ";4";
  text += AnsiColourDigit(background);
  text += "m";
  return text;
}

CountedString DoorLink::AnsiColourDigit(std::uint8_t colour) {
  static constexpr char kDigits[] = "04261537";
  CountedString digit;
  digit.push_back(static_cast<std::uint8_t>(kDigits[colour % 8]));
  return digit;
}

// --- Pages ---

void DoorLink::ShowPageFile(const CountedString& path) {
  TextFile file;
  if (OpenText(file, path) != 0) return;
  std::uint8_t block[8192];
  while (const std::size_t n = ReadTextBlock(file, block, sizeof block)) ShowPageBytes(block, n);
  CloseText(file);
}

void DoorLink::ShowPageBytes(const std::uint8_t* bytes, std::size_t n) {
  // Every byte reaches the caller before the local screen. Only a music
  // string makes the local side wait, and one can start only at an 'M'; so
  // a run up to the next 'M' may go to the link and then to the emulator in
  // one piece, while the bytes of a music string go one at a time.
  std::size_t i = 0;
  while (i < n) {
    if (emulator_.InMusic()) {
      if (!local_only_) SendRemote(bytes[i]);
      emulator_.EmulatorPutChar(bytes[i]);
      ++i;
      continue;
    }
    const void* m = std::memchr(bytes + i, 'M', n - i);
    const std::size_t end = m ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(m) - bytes) + 1 : n;
    if (!local_only_)
      if (Link* link = ActiveLink()) link->Send(bytes + i, end - i);
    emulator_.PutBytes(bytes + i, end - i);
    i = end;
  }
}

// --- Door information and status line ---

void DoorLink::StartDoorLink() {
  console_.EraseWindow();
  console_.SetWindow(1, 25, 80, 25);
  console_.SetBackground(3);
  console_.EraseWindow();
  console_.SetForeground(0);
  for (int column : {38, 51, 58, 66}) {
    console_.MoveCursor(column, 1);
    console_.Write(kStatusSeparator);
  }
  console_.SetForeground(15);
  console_.MoveCursor(68, 1);
  console_.Write("Mivo  1.0");
  console_.SetWindow(1, 1, 80, 24);
  console_.SetBackground(0);
  local_only_ = false;
}

void DoorLink::ReadDoorInfo(const CountedString& path) {
  TextFile file;
  if (OpenText(file, path) != 0) {
    // Only the sysop hears and sees this; the session goes on unchanged.
    console_.ToneOn(1000);
    console_.SetForeground(12);
    console_.NewLine();
    console_.Write(kMessageMark);
    console_.Write(" ");
    console_.Write(path);
    console_.Write("dorinfo1.def niet gevonden !!");
    console_.NewLine();
    console_.SetForeground(7);
    console_.PauseMs(1000);
    console_.ToneOff();
    return;
  }
  CountedString lines[12];
  for (CountedString& line : lines) line = ReadLine(file);
  CloseText(file);

  const CountedString& port_line = lines[3];
  const CountedString& speed_line = lines[4];
  info_.PortText.clear();
  if (port_line.size() >= 4) info_.PortText.push_back(port_line[3]);
  info_.BaudText.clear();
  for (std::size_t i = 0; i < speed_line.size() && i < 5 && speed_line[i] != ' '; ++i)
    info_.BaudText.push_back(speed_line[i]);
  info_.UserFirstName = lines[6];
  info_.UserLastName = lines[7];

  const bool local_port = info_.PortText == "0";
  console_.SetWindow(1, 25, 80, 25);
  console_.SetBackground(3);
  console_.SetForeground(15);
  console_.MoveCursor(1, 1);
  console_.Write(info_.UserFirstName);
  console_.Write(" ");
  console_.Write(info_.UserLastName);
  console_.MoveCursor(43, 1);
  console_.Write("Com Port ");
  console_.Write(info_.PortText);
  console_.MoveCursor(60, 1);
  console_.Write(local_port ? CountedString("Local") : info_.BaudText);

  if (local_port) local_only_ = true;
  const std::uint8_t digit = info_.PortText.empty() ? 0 : info_.PortText[0];
  port_number_ = static_cast<std::int16_t>(digit >= '0' && digit <= '9' ? digit - '0' : 0);

  console_.SetWindow(1, 1, 80, 24);
  console_.SetBackground(0);

  // A port that cannot be opened ends the door now, before any page.
  ActiveLink();
}

}  // namespace mivo
