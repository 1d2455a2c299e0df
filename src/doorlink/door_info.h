// The door information file (a drop file: DORINFO1.DEF, DOOR.SYS, DOOR32.SYS
// or CHAIN.TXT), read from its bytes or its lines alone: no console, no files. The door, the
// status line, the tests and the fuzz target share these readers; reading the
// file itself is door_info_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/counted_string.h"

namespace mivo {

enum class DropLayout { kDorinfo, kDoorSys, kDoor32, kChain };

// What the status line's port field names.
enum class PortField {
  kComPort,  // "Com Port n"
  kNode,     // "Node n": a DOOR32.SYS handle
  kTelnet,   // "Telnet": the door took the caller itself
};

struct DoorInfo {
  CountedString UserFirstName;  // line 7, whole
  CountedString UserLastName;   // line 8, whole
  CountedString PortText;       // the fourth byte of line 4 (COM2 gives "2"), or empty
  // Line 5 up to its first blank, at most five bytes; the other layouts'
  // speed whole, up to the status line's six columns.
  CountedString BaudText;
  // PortText's digit; 0 when it is empty or not a digit, so COM10 gives 1.
  std::int16_t PortNumber = 0;
  // PortText is "0" (COM0): a local session.
  bool LocalPort = false;

  DropLayout Layout = DropLayout::kDorinfo;
  PortField Field = PortField::kComPort;
  // DOOR32.SYS line 11, DOOR.SYS line 4, when a number; the n of a
  // DORINFOn.DEF file's name (n not 1); --node, which wins. Empty: none.
  CountedString NodeText;
  // DOOR32.SYS line 1 (0 local, 1 serial, 2 telnet) when it is one of those;
  // -1 otherwise and in the other layouts.
  int CommType = -1;
  // DOOR32.SYS line 2 for comm type 1 and 2: the caller's descriptor; -1
  // when the line names none (a BBS that cannot share its socket writes -1).
  int Handle = -1;
  // WWIV's comm type 0 with a handle: a remote caller's socket if the
  // handle is one (WWIV writes 0 off Windows), else a local session.
  bool HandleMayBeSocket = false;
  // DOOR32.SYS line 4: the BBS's name and version, which says whose socket
  // the handle is; empty in the other layouts.
  CountedString BbsId;
  // DOOR32.SYS line 9 (WWIV's in seconds), DOOR.SYS line 19, CHAIN.TXT
  // line 16 (seconds), DORINFO line 12; -1 when the file gives none.
  int MinutesLeft = -1;
};

// The lines of a drop file, read as text files are (dos/text_lines.h):
// CR LF, CR or LF ends a line, a longer line is cut at 255 bytes, the text
// ends at the first 1Ah, a byte-order mark in front is no part of line 1;
// lines past the end read as empty.
class DropFileLines {
 public:
  explicit DropFileLines(std::string_view bytes);
  CountedString Next();

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The lines of the DORINFO1.DEF layout that are read; the rest are not.
constexpr int kDorinfoLines = 12;

// The layout follows the file's name, any case: DOOR32.SYS, DOOR.SYS,
// CHAIN.TXT, and DORINFO1.DEF for any other name. name may be a whole path
// (/ or \).
DropLayout DropLayoutForName(std::string_view name);
// How many lines of the layout are read.
int DropLayoutLines(DropLayout layout);
// The node that a DORINFOn.DEF name gives (any case, a whole path too): n is
// 2 to 9 or A to F (10 to 15), and 0 counts as node 10; 0 for other names
// and for DORINFO1.DEF, which BBSes write on every node.
int DorinfoNodeForName(std::string_view name);
// The drop file's handle is the caller's socket (HandleMayBeSocket, and the
// handle is one): the session is remote, as with comm type 2.
void TakeHandleAsSocket(DoorInfo& info);

// Any bytes give door information: missing lines read as empty, malformed
// fields as in a DORINFO1.DEF too short to hold them.
DoorInfo ParseDoorInfo(std::string_view bytes);  // the DORINFO1.DEF layout
DoorInfo ParseDropFile(DropLayout layout, std::string_view bytes);
// The same from the file's first lines (fewer read as empty).
DoorInfo ParseDropLines(DropLayout layout, const std::vector<CountedString>& lines);

}  // namespace mivo
