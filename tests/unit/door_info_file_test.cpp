// Reading the door information file: what can be opened is parsed, what
// cannot gives nothing.
#include "doorlink/door_info_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

class DoorInfoFileTest : public testing::DosTempDir {
 protected:
  std::optional<DoorInfo> Read(const std::string& relative) {
    return ReadDoorInfoFile(CountedString(Host(relative)));
  }
};

TEST_F(DoorInfoFileTest, AFileThatCannotBeOpenedGivesNothing) {
  MakeDir("DORINFO1.DEF");
  EXPECT_FALSE(Read("DORINFO1.DEF").has_value());  // a directory
  EXPECT_FALSE(Read("missing.def").has_value());
  EXPECT_FALSE(ReadDoorInfoFile("").has_value());
}

TEST_F(DoorInfoFileTest, TheFileIsFoundWhateverTheCaseOfItsName) {
  Put("dorinfo1.def", "B\r\nS\r\nO\r\nCOM2\r\n9600 BAUD\r\n0\r\nAnne\r\nBos\r\n");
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

}  // namespace
}  // namespace mivo
