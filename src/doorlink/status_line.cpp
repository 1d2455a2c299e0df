#include "doorlink/status_line.h"

#include <cstddef>
#include <cstdint>

namespace mivo {
namespace {

constexpr std::uint8_t kStatusSeparator = 0xB3;
constexpr std::uint8_t kMessageMark = 0xFE;
constexpr std::size_t kPortFieldWidth = 10;

// Row 25 as a window of its own, cyan; afterwards the door's window again,
// rows 1 to 24 on black (setting a window homes the cursor).
void EnterStatusRow(Console& console) {
  console.SetWindow(1, 25, 80, 25);
  console.SetBackground(3);
}
void LeaveStatusRow(Console& console) {
  console.SetWindow(1, 1, 80, 24);
  console.SetBackground(0);
}

}  // namespace

CountedString PortFieldText(const DoorInfo& info) {
  if (info.Field == PortField::kComPort) return "Com Port " + info.PortText;
  // "Node -" where nothing gives the node: shown rather than guessed.
  const CountedString node = info.NodeText.empty() ? CountedString("-") : info.NodeText;
  CountedString text = info.Field == PortField::kNode ? "Node " + node : "Telnet";
  // As wide as "Com Port n", up to the speed's separator.
  while (text.size() < kPortFieldWidth) text.push_back(' ');
  return CountedString(text.view().substr(0, kPortFieldWidth));
}

void DrawStatusFrame(Console& console) {
  EnterStatusRow(console);
  console.EraseWindow();
  console.SetForeground(0);
  for (int column : {38, 51, 58, 66}) {
    console.MoveCursor(column, 1);
    console.Write(kStatusSeparator);
  }
  console.SetForeground(15);
  console.MoveCursor(68, 1);
  console.Write("Mivo  1.0");
  LeaveStatusRow(console);
}

void DrawStatusInfo(Console& console, const DoorInfo& info) {
  EnterStatusRow(console);
  console.SetForeground(15);
  console.MoveCursor(1, 1);
  console.Write(info.UserFirstName);
  console.Write(" ");
  console.Write(info.UserLastName);
  console.MoveCursor(43, 1);
  console.Write(PortFieldText(info));
  console.MoveCursor(60, 1);
  // A speed of 0 (a socket or a local line) shows as blank.
  if (info.LocalPort)
    console.Write("Local");
  else if (info.BaudText != "0")
    console.Write(info.BaudText);
  LeaveStatusRow(console);
}

void ShowDoorInfoMissing(Console& console, const CountedString& path) {
  console.ToneOn(1000);
  console.SetForeground(12);
  console.NewLine();
  console.Write(kMessageMark);
  console.Write(" ");
  console.Write(path);
  console.Write("dorinfo1.def niet gevonden !!");
  console.NewLine();
  console.SetForeground(7);
  console.PauseMs(1000);
  console.ToneOff();
}

}  // namespace mivo
