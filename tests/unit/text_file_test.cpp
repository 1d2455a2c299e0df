// The text files on whichever platform's file handles the test is built for
// (POSIX, or Windows under wine): blocks and bytes up to the 1Ah across the
// read buffer, writes across the write buffer, a replacement that takes the
// old file's place only when closed, and the run-time errors' codes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

using testing::EndOf;
using testing::ProgramEnded;

class TextFileTest : public testing::DosTempDir {
 protected:
  CountedString Name(const std::string& relative) const { return CountedString(Dos(relative)); }
};

// 10,000 bytes of lines, a 1Ah at 6,000 (past the 4 KiB read buffer), bytes after it.
std::string PageWithMarkAt6000() {
  std::string text;
  // The loop stops at the first line end at or past 6,000, and the resize cuts back to exactly
  // 6,000, so the mark may fall inside a line. 6,000 + 1 + 3,999 gives the 10,000.
  for (int i = 0; text.size() < 6000; ++i) text += "line " + std::to_string(i) + "\r\n";
  text.resize(6000);
  return text + "\x1A" + std::string(3999, 'X');
}

TEST_F(TextFileTest, BlocksOfEverySizeStopAtTheMark) {
  const std::string page = PageWithMarkAt6000();
  Put("page.ans", page);
  // One byte, a small block, one below and exactly the read buffer's size, one larger than the
  // buffer, and one larger than the whole file.
  for (const std::size_t block : {1u, 100u, 4095u, 4096u, 5000u, 65536u}) {
    TextFile f;
    ASSERT_EQ(OpenText(f, Name("page.ans")), 0);
    std::vector<std::uint8_t> buf(block);
    std::string seen;
    // Blocks may come back short; only a count of zero ends the loop.
    while (const std::size_t n = ReadTextBlock(f, buf.data(), block))
      seen.append(reinterpret_cast<const char*>(buf.data()), n);
    EXPECT_EQ(seen, page.substr(0, 6000)) << block;
    EXPECT_TRUE(AtEndOfText(f)) << block;
    EXPECT_EQ(ReadChar(f), 0x1A) << block;  // the mark itself, kept back unread
    CloseText(f);
  }
}

TEST_F(TextFileTest, LinesAcrossTheReadBufferAfterAByteOrderMark) {
  // The mark's three bytes must not show up in the first line, which is expected as plain "entry
  // 0".
  std::string text = "\xEF\xBB\xBF";
  std::vector<std::string> lines;
  // The lines take 10,890 bytes with their CR LF, so reading them crosses the 4 KiB buffer twice.
  for (int i = 0; i < 1000; ++i) lines.push_back("entry " + std::to_string(i));
  for (const std::string& line : lines) text += line + "\r\n";
  Put("list.txt", text +
                      "\x1A"
                      "after\r\n");
  TextFile f;
  ASSERT_EQ(OpenText(f, Name("list.txt")), 0);
  std::vector<std::string> seen;
  while (!AtEndOfText(f)) seen.push_back(ReadLine(f).str());
  EXPECT_EQ(seen, lines);
}

TEST_F(TextFileTest, WritesAcrossTheWriteBufferAsTheyCame) {
  const std::string big(150000, 'z');
  // Gives the second pass an old file to replace; the first pass creates its file from nothing.
  Put("replaced.txt", "old");
  for (const bool replacing : {false, true}) {
    const std::string name = replacing ? "replaced.txt" : "created.txt";
    testing::ThrowingProgramEnd end;
    TextFile f;
    if (replacing) {
      CreateTextReplacing(f, Name(name), end);
    } else {
      CreateText(f, Name(name));
    }
    WriteText(f, "C:\\BBS");
    WriteLineEnd(f);
    // Eight bytes are already written when this one large write comes, and they must stay in front
    // of it.
    WriteText(f, big);
    CloseText(f);
    EXPECT_EQ(Get(name), "C:\\BBS\r\n" + big) << name;
  }
  // Only the two final names: the replacement leaves no working file behind.
  EXPECT_EQ(Names(), (std::vector<std::string>{"created.txt", "replaced.txt"}));
}

// However a replacement ends, the directory holds the one name: the new
// contents once closed, else the old ones, and no half-written file beside.
TEST_F(TextFileTest, AReplacementTakesThePlaceOnlyWhenClosed) {
  const struct {
    const char* how;
    std::function<void(TextFile&, testing::ThrowingProgramEnd&)> end_it;
    const char* left;
  } cases[] = {
      {"closed", [](TextFile& f, testing::ThrowingProgramEnd&) { CloseText(f); }, "new"},
      {"never closed", [](TextFile&, testing::ThrowingProgramEnd&) {}, "old"},
      {"the program ended first",
       [](TextFile&, testing::ThrowingProgramEnd& end) {
         // The error is turned into a program end with code 30 while the file is still open, so
         // the new contents must be given up.
         EXPECT_EQ(EndOf(end, [] { throw RunTimeError(30); }),
                   (ProgramEnded{30, {"Runtime error 030"}}));
       },
       "old"},
  };
  for (const auto& c : cases) {
    Put("Mivonews.cfg", "old");
    // Declared outside the inner block so that it outlives the file, which was given a reference
    // to it or may use it until destroyed.
    testing::ThrowingProgramEnd end;
    {
      // The inner block destroys the file before the directory is checked; for the case that never
      // closes it, that is what ends the replacement.
      TextFile f;
      CreateTextReplacing(f, Name("Mivonews.cfg"), end);
      WriteText(f, "new");
      EXPECT_EQ(Get("Mivonews.cfg"), "old") << c.how;  // untouched while written
      c.end_it(f, end);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"Mivonews.cfg"}) << c.how;
    EXPECT_EQ(Get("Mivonews.cfg"), c.left) << c.how;
  }
}

TEST_F(TextFileTest, RunTimeErrorsAndOpenCodes) {
  Put("in.txt", "x");
  MakeDir("Folder");
  // Codes as the cases show them: 103 for a file that is not open, 104 for reading one open for
  // writing, 105 for writing one open for reading, and 5 where a directory has the name.
  const struct {
    const char* what;
    std::function<void(TextFile&, ProgramEnd&)> use;
    int code;
  } cases[] = {
      {"read a closed file", [](TextFile& f, ProgramEnd&) { ReadChar(f); }, 103},
      {"read a file open for writing",
       [&](TextFile& f, ProgramEnd&) {
         CreateText(f, Name("out.txt"));
         ReadLine(f);
       },
       104},
      {"write a file open for reading",
       [&](TextFile& f, ProgramEnd&) {
         ASSERT_EQ(OpenText(f, Name("in.txt")), 0);
         WriteText(f, "y");
       },
       105},
      {"write a closed file", [](TextFile& f, ProgramEnd&) { WriteText(f, "y"); }, 103},
      {"create over a directory", [&](TextFile& f, ProgramEnd&) { CreateText(f, Name("Folder")); },
       5},
      {"replace a directory",
       [&](TextFile& f, ProgramEnd& end) { CreateTextReplacing(f, Name("Folder"), end); }, 5},
  };
  for (const auto& c : cases) {
    testing::ThrowingProgramEnd end;
    // The message pads the code to three digits: 5 gives "Runtime error 005" and 103 stays as it
    // is. The codes here have one or three digits, so "00" or nothing is enough.
    EXPECT_EQ(EndOf(end,
                    [&] {
                      // Local to the lambda, so every case starts with a closed file and the
                      // thrown error destroys it before the next one.
                      TextFile f;
                      c.use(f, end);
                    }),
              (ProgramEnded{c.code,
                            {"Runtime error " + std::string(c.code < 10 ? "00" : "") +
                             std::to_string(c.code)}}))
        << c.what;
  }
  TextFile f;
  // OpenText returns its error instead of ending the program, and the file stays closed, so the
  // same one can be tried again.
  EXPECT_EQ(OpenText(f, Name("missing.txt")), kFileNotFound);
  EXPECT_EQ(OpenText(f, Name("Folder")), kAccessDenied);
  EXPECT_FALSE(f.IsOpen());
  // out.txt comes from the case that reads a file open for writing. The failed replacement of
  // Folder has added no name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Folder", "in.txt", "out.txt"}));
}

}  // namespace
}  // namespace mivo
