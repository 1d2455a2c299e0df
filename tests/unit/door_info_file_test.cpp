// Reading the door information file: what can be opened is parsed, what
// cannot gives nothing.
#include "doorlink/door_info_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

class DoorInfoFileTest : public testing::DosTempDir {
 protected:
  // Takes a path relative to the test's own directory, so the tests need not build full names.
  std::optional<DoorInfo> Read(const std::string& relative) {
    return ReadDoorInfoFile(CountedString(Host(relative)));
  }
};

TEST_F(DoorInfoFileTest, AFileThatCannotBeOpenedGivesNothing) {
  // The directory bears a valid drop-file name, so a check that the name exists would not be
  // enough to tell it from a file.
  MakeDir("DORINFO1.DEF");
  EXPECT_FALSE(Read("DORINFO1.DEF").has_value());  // a directory
  EXPECT_FALSE(Read("missing.def").has_value());
  EXPECT_FALSE(ReadDoorInfoFile("").has_value());
}

TEST_F(DoorInfoFileTest, TheFileIsFoundWhateverTheCaseOfItsName) {
  Put("dorinfo1.def", "B\r\nS\r\nO\r\nCOM2\r\n9600 BAUD\r\n0\r\nAnne\r\nBos\r\n");
  // The file was written in lower case and is asked for in upper case; on a case-sensitive file
  // system an exact open would miss it.
  const std::optional<DoorInfo> info = ReadDoorInfoFile(CountedString(Dos("DORINFO1.DEF")));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->UserFirstName, "Anne");
  EXPECT_EQ(info->UserLastName, "Bos");
  EXPECT_EQ(info->PortNumber, 2);
  EXPECT_EQ(info->BaudText, "9600");
}

TEST_F(DoorInfoFileTest, LinesFarIntoTheFileAreFound) {
  // Line 1 spans many read blocks; the text after the 1Ah is never read.
  Put("info.def", std::string(20000, 'x') + "\r\nS\r\nO\r\nCOM3\r\n300\r\n0\r\nJo\r\nLi\x1a\r\nX\r\n");
  const std::optional<DoorInfo> info = Read("info.def");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->PortNumber, 3);
  EXPECT_EQ(info->BaudText, "300");
  EXPECT_EQ(info->UserFirstName, "Jo");
  EXPECT_EQ(info->UserLastName, "Li");
}

TEST_F(DoorInfoFileTest, LineFeedEndsAndAByteOrderMarkReadAsCrLf) {
  // As Synchronet writes a native door's DOOR32.SYS.
  Put("lf/DOOR32.SYS", "0\n-1\n38400\nSynchronet BBS\n1\nJan Smit\nJS\n20\n45\n1\n3\n");
  Put("bom/door.sys", "\xEF\xBB\xBF" "COM2:\r\n19200\r\n");
  // Only the directory is given here; the name of the file found in it picks the layout,
  // DOOR32.SYS for "lf" and DOOR.SYS for "bom".
  const std::optional<DoorInfo> lf = ReadNamedDropFile(Host("lf"), nullptr);
  ASSERT_TRUE(lf.has_value());
  EXPECT_EQ(lf->NodeText, "3");
  EXPECT_EQ(lf->UserFirstName, "Jan");
  EXPECT_EQ(lf->CommType, 0);
  EXPECT_TRUE(lf->LocalPort);
  const std::optional<DoorInfo> bom = ReadNamedDropFile(Host("bom"), nullptr);
  ASSERT_TRUE(bom.has_value());
  // The port digit is the fourth character of its line. If the three bytes of the mark were left
  // in place, that column would hold the C of "COM2:".
  EXPECT_EQ(bom->PortNumber, 2);
  EXPECT_EQ(bom->BaudText, "19200");
}

TEST_F(DoorInfoFileTest, DropfileNamesAFileOrANodeDirectory) {
  const std::string door32 = "2\r\n5\r\n0\r\nBBS\r\n1\r\nJan Smit\r\n\r\n\r\n30\r\n\r\n4\r\n";
  const std::string dorinfo = "B\r\nS\r\nO\r\nCOM2\r\n9600\r\n0\r\nAnne\r\nBos\r\n";
  const std::string door_sys = "COM3:\r\n2400\r\n\r\n7\r\n";
  Put("all/DOOR32.SYS", door32);
  Put("all/door.sys", door_sys);
  Put("all/dorinfo1.def", dorinfo);
  Put("two/Door.Sys", door_sys);
  Put("two/DORINFO1.DEF", dorinfo);
  Put("one/DorInfo1.Def", dorinfo);
  Put("named/node4.door32", door32);
  MakeDir("none");
  Put("onlybak/door32.sys.bak", door32);
  // Node directories of Synchronet (hex digits) and ENiGMA (0 for node 10).
  Put("hex/DORINFOB.DEF", dorinfo);
  Put("hex/dorinfoa.def", dorinfo);
  Put("hex/CHAIN.TXT", "1\r\nJS\r\n");
  Put("ten/dorinfo0.def", dorinfo);
  Put("ten/dorinfoc.def", dorinfo);
  Put("five/dorinfo5.def", dorinfo);
  Put("five/dorinfo0.def", dorinfo);
  Put("wwiv/chain.txt", "1\r\nJS\r\nJan Smit\r\n");
  // The rows fix the order of the search in a directory: DOOR32.SYS wins in "all", DOOR.SYS beats
  // DORINFO1.DEF in "two", and a DORINFO file beats CHAIN.TXT in "hex". A path that names a file
  // skips the search.
  const struct {
    const char* path;
    DropLayout layout;  // of the file found
  } cases[] = {
      {"all", DropLayout::kDoor32},          {"two", DropLayout::kDoorSys},
      {"one", DropLayout::kDorinfo},         {"all/door32.sys", DropLayout::kDoor32},
      {"two/DORINFO1.DEF", DropLayout::kDorinfo},
      {"named/node4.door32", DropLayout::kDorinfo},  // the layout follows the name only
      {"hex", DropLayout::kDorinfo},         {"wwiv", DropLayout::kChain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    const std::optional<DoorInfo> info = ReadNamedDropFile(Host(c.path), &error);
    ASSERT_TRUE(info.has_value()) << error;
    EXPECT_EQ(info->Layout, c.layout);
  }
  EXPECT_EQ(ReadNamedDropFile(Host("all"), nullptr)->NodeText, "4");
  // Port 3 comes from the DOOR.SYS text; the DORINFO1.DEF beside it says COM2, so this shows which
  // file was really read.
  EXPECT_EQ(ReadNamedDropFile(Host("two"), nullptr)->PortNumber, 3);
  // The lowest node's DORINFOn.DEF, whose digit is the node, but for 1:
  // DORINFO1.DEF is written on every node.
  for (const auto& [dir, node] :
       {std::pair{"hex", "10"}, {"ten", "10"}, {"five", "5"}, {"one", ""}}) {
    SCOPED_TRACE(dir);
    // In "hex" the digits B and a stand for 11 and 10, so 10 is taken. In "ten" the digit 0 stands
    // for 10 and beats c, which is 12. In "five" 5 wins, since 0 counts as ten and not as the
    // lowest.
    EXPECT_EQ(ReadNamedDropFile(Host(dir), nullptr)->NodeText, node);
  }
  EXPECT_EQ(ReadNamedDropFile(Host("wwiv"), nullptr)->UserLastName, "Smit");

  // "onlybak" holds just door32.sys.bak: a directory search does not pick up a name with something
  // after the extension.
  for (const char* path : {"none", "missing", "missing/door32.sys", "onlybak"}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(ReadNamedDropFile(Host(path), &error).has_value());
    // The message repeats the option with the path as given, so a sysop can see which setting to
    // correct.
    EXPECT_NE(error.find("--dropfile=" + Host(path) + ": "), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace mivo
