// The door information file from any bytes: the DORINFO1.DEF parser's fields
// against a model of the rules, then the door link taking them on the
// in-memory console with the real emulator and a link opener that only hands
// out in-memory links. Checked: the fields, LocalOnly and PortNumber, the
// exact status row, rows 1 to 24 untouched, and the console left as a read
// leaves it. The same bytes as DOOR.SYS, DOOR32.SYS and CHAIN.TXT: the
// fields within their bounds, and the door link taking them the same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "support/bad_input_model.h"
#include "support/fake_link.h"
#include "support/fakes.h"
#include "support/fuzz_check.h"
#include "doorlink/door_info.h"
#include "doorlink/caller_session.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"

namespace {

// What holds for the fields of every layout.
void CheckBounds(const mivo::DoorInfo& info) {
  using mivo::PortField;
  CHECK(info.BaudText.size() <= (info.Layout == mivo::DropLayout::kDorinfo ? 5u : 6u));
  CHECK(info.BaudText.view().find(' ') == std::string_view::npos);
  CHECK(info.BaudText.view().find_first_of("\r\n") == std::string_view::npos);
  CHECK(info.UserFirstName.view().find_first_of("\r\n\x1A") == std::string_view::npos);
  CHECK(info.UserLastName.view().find_first_of("\r\n\x1A") == std::string_view::npos);
  CHECK(info.PortText.size() <= 1);
  CHECK(info.PortNumber >= 0 && info.PortNumber <= 9);
  CHECK(info.LocalPort == (info.PortText == "0"));
  CHECK(!info.LocalPort || info.PortNumber == 0);
  CHECK(info.Handle < 0 || info.CommType == 1 || info.CommType == 2);
  CHECK(info.CommType < 0 || info.Layout == mivo::DropLayout::kDoor32);
  CHECK((info.Field == PortField::kNode) == (info.Handle >= 0));
  CHECK(info.Handle < 0 || info.PortNumber == 1);
  CHECK(info.MinutesLeft >= -1);
  for (std::uint8_t c : info.NodeText.view()) CHECK(c >= '0' && c <= '9');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivo;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const DoorInfo info = ParseDoorInfo(bytes);
  const model::DoorInfoModel expected = model::ReadDoorInfoModel(bytes);
  CHECK(info.UserFirstName == expected.first_name);
  CHECK(info.UserLastName == expected.last_name);
  CHECK(info.PortText == expected.port_text);
  CHECK(info.BaudText == expected.baud_text);
  CHECK(info.BaudText.size() <= 5);
  CHECK(info.BaudText.view().find(' ') == std::string_view::npos);
  CHECK(info.PortText.size() <= 1);
  CHECK(info.LocalPort == expected.local_port);
  CHECK(info.PortNumber == expected.port_number);
  CHECK(info.PortNumber >= 0 && info.PortNumber <= 9);
  CheckBounds(info);

  for (DropLayout layout : {DropLayout::kDoorSys, DropLayout::kDoor32, DropLayout::kChain}) {
    const DoorInfo other = ParseDropFile(layout, bytes);
    // The lines read one by one give the same as the bytes.
    mivo::DropFileLines lines(bytes);
    std::vector<CountedString> read(static_cast<std::size_t>(DropLayoutLines(layout)));
    for (CountedString& line : read) line = lines.Next();
    const DoorInfo from_lines = ParseDropLines(layout, read);
    CHECK(from_lines.UserFirstName == other.UserFirstName);
    CHECK(from_lines.BaudText == other.BaudText && from_lines.NodeText == other.NodeText);
    CHECK(from_lines.MinutesLeft == other.MinutesLeft && from_lines.Handle == other.Handle);
    CheckBounds(other);
    CHECK(other.Layout == layout);
    testing::DoorRig rig;
    rig.door.UseDoorInfo(other);
    CHECK(rig.door.LocalOnly() == other.LocalPort);
    CHECK(rig.door.PortNumber() == other.PortNumber);
    CHECK(rig.opener.link.sent.empty());
    CHECK(rig.fc.console.WindowTop() == 1 && rig.fc.console.WindowBottom() == 24);
  }

  testing::DoorRig rig;
  auto& [fc, access, emulator, opener, door] = rig;

  // Rows 1 to 24 get a pattern that the door must leave alone.
  Screen& screen = fc.console.GetScreen();
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      screen.SetCell(col, row, MakeCell(static_cast<std::uint8_t>(row * 7 + col), 0x1E));
  const std::vector<CellWord> before = screen.Cells();

  model::StatusRowModel status;
  for (int col = 1; col <= 80; ++col) status.cells[col - 1] = screen.Cell(col, 25);
  status.DrawDoorInfo(expected);

  door.UseDoorInfo(info);

  CHECK(door.LocalOnly() == expected.local_port);
  CHECK(door.PortNumber() == expected.port_number);
  CHECK(opener.opened_ports ==
        (door.PortNumber() ? std::vector<int>{door.PortNumber()} : std::vector<int>{}));
  CHECK(opener.link.sent.empty());  // the status line is never sent

  for (int col = 1; col <= 80; ++col) CHECK(screen.Cell(col, 25) == status.cells[col - 1]);
  const std::vector<CellWord>& after = screen.Cells();
  CHECK(std::equal(after.begin(), after.begin() + 24 * 80, before.begin()));
  CHECK(fc.console.WindowTop() == 1 && fc.console.WindowBottom() == 24);
  CHECK(fc.console.WindowLeft() == 1 && fc.console.WindowRight() == 80);
  CHECK(fc.console.CursorColumn() == 1 && fc.console.CursorRow() == 1);
  CHECK(fc.console.TextAttr() == 0x0F);
  CHECK(fc.speaker.calls.empty());
  CHECK(emulator.InGround());

  // A later file names port 2: LocalOnly stays as it was, the port is new.
  const bool was_local = door.LocalOnly();
  door.UseDoorInfo(ParseDoorInfo("B\r\nS\r\nO\r\nCOM2\r\n9600\r\n0\r\nA\r\nB\r\n"));
  CHECK(door.LocalOnly() == was_local);
  CHECK(door.PortNumber() == 2);
  return 0;
}
