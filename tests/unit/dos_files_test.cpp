// Text files and directory search against real temporary directories.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

using testing::DosTempDir;
using testing::EndOf;
using testing::ProgramEnded;

// Checks the DOS-style file routines against real files in a temporary directory: how names are
// looked up, how text is split and written, which errors end the program, and what a directory
// search returns. Put and Get handle the raw bytes on the host side, while the routines under test
// get the DOS spelling from Dos. Opening and searching report failure as a result code; creating,
// and using a file in the wrong way, end the program instead, which the tests catch as an exit
// code with its lines. A file has to be opened or created before it is read or written, and closed
// before its written bytes are compared.
std::vector<std::string> ReadAllLines(TextFile& f) {
  std::vector<std::string> lines;
  while (!AtEndOfText(f)) lines.push_back(ReadLine(f).str());
  return lines;
}

std::string FirstLine(const std::string& dos_name) {
  TextFile f;
  // A failed open becomes a text that no test file holds, so the comparison in the caller fails
  // with a clear reason.
  if (OpenText(f, CountedString(dos_name)) != 0) return "<not opened>";
  std::string line = ReadLine(f).str();
  CloseText(f);
  return line;
}

// --- Names: "\" separators and letter case ---

class DosNames : public DosTempDir {
 protected:
  testing::ThrowingProgramEnd end_;
};

TEST_F(DosNames, LookupIgnoresCaseComponentByComponent) {
  Put("Sub/Deep/Mivonews.cfg", "found\r\n");
  EXPECT_EQ(FirstLine(Dos("SUB\\deep\\MIVONEWS.CFG")), "found");
  EXPECT_EQ(FirstLine(Dos("sub/DEEP\\mivonews.Cfg")), "found");
  // HostPath answers with the spelling found on disk, not the one asked for.
  EXPECT_EQ(HostPath(CountedString(Dos("sub\\DEEP\\MIVONEWS.CFG"))), Host("Sub/Deep/Mivonews.cfg"));
}

TEST_F(DosNames, ExactSpellingWinsElseFirstInByteOrder) {
  Put("ab.txt", "lower\r\n");
  Put("Ab.txt", "mixed\r\n");
  Put("AB.TXT", "upper\r\n");
  // The three names can stand side by side because the host file system tells upper from lower
  // case; on one that does not, this test cannot work.
  EXPECT_EQ(FirstLine(Dos("Ab.txt")), "mixed");
  EXPECT_EQ(FirstLine(Dos("ab.txt")), "lower");
  EXPECT_EQ(FirstLine(Dos("aB.tXt")), "upper");  // "AB.TXT" sorts first
}

TEST_F(DosNames, MissingPartsAreKeptAsWritten) {
  MakeDir("Pages");
  // PAGES is found as Pages and takes that spelling. New does not exist, so it and everything
  // after it stay as typed, with just the separators changed.
  EXPECT_EQ(HostPath(CountedString(Dos("PAGES\\New\\File.Ans"))), Host("Pages/New/File.Ans"));
  EXPECT_EQ(HostPath(""), "");
  TextFile f;
  EXPECT_EQ(OpenText(f, CountedString("C:" + Dos("Pages\\x"))), kFileNotFound);  // drive prefix
  EXPECT_EQ(OpenText(f, CountedString(Dos("nothing.here"))), kFileNotFound);
  EXPECT_EQ(OpenText(f, ""), kFileNotFound);
}

TEST_F(DosNames, CreateReusesANameThatDiffersOnlyInCase) {
  Put("Mivonews.lcl", "old\r\n");
  TextFile f;
  CreateText(f, CountedString(Dos("MIVONEWS.LCL")));
  WriteText(f, "new");
  WriteLineEnd(f);
  CloseText(f);
  // Had the create taken the name literally, a second file, MIVONEWS.LCL, would stand beside the
  // old one.
  EXPECT_EQ(Names(), std::vector<std::string>{"Mivonews.lcl"});
  EXPECT_EQ(Get("Mivonews.lcl"), "new\r\n");
}

TEST_F(DosNames, ReplacingKeepsOneFileWithTheOldNameAndMode) {
  Put("Mivonews.lcl", "old contents\r\n");
  // A replacement is a new file that takes the old one's place, so the old mode has to be carried
  // over on purpose. 0640 is set here so that the last check has a definite mode to look for.
  std::filesystem::permissions(Host("Mivonews.lcl"), std::filesystem::perms(0640));
  TextFile f;
  CreateTextReplacing(f, CountedString(Dos("MIVONEWS.LCL")), end_);
  WriteText(f, "replaced");
  EXPECT_EQ(Get("Mivonews.lcl"), "old contents\r\n");  // untouched until closed
  EXPECT_EQ(Names().size(), 2u);                          // plus the hidden new one
  CloseText(f);
  EXPECT_EQ(Names(), std::vector<std::string>{"Mivonews.lcl"});
  EXPECT_EQ(Get("Mivonews.lcl"), "replaced");
  EXPECT_EQ(std::filesystem::status(Host("Mivonews.lcl")).permissions(),
            std::filesystem::perms(0640));
}

TEST_F(DosNames, ReplacingANewFileCreatesIt) {
  TextFile f;
  CreateTextReplacing(f, CountedString(Dos("Fresh.cfg")), end_);
  WriteText(f, "x");
  CloseText(f);
  EXPECT_EQ(Names(), std::vector<std::string>{"Fresh.cfg"});
  EXPECT_EQ(Get("Fresh.cfg"), "x");
}

TEST_F(DosNames, ReplacingThatIsNeverClosedLeavesTheOldFile) {
  Put("Keep.cfg", "old");
  {
    // The inner block destroys f without CloseText. The destructor has to throw the new file away,
    // because only a close may put it in place of the old one.
    TextFile f;
    CreateTextReplacing(f, CountedString(Dos("KEEP.CFG")), end_);
    WriteText(f, "half written");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"Keep.cfg"});
  EXPECT_EQ(Get("Keep.cfg"), "old");
}

TEST_F(DosNames, EraseFileUsesTheSameLookup) {
  Put("Mivonews.lcl", "x");
  MakeDir("Folder");
  EXPECT_EQ(EraseFile(CountedString(Dos("MIVONEWS.LCL"))), 0);
  // The size is tested first, so an empty list fails the check and is never indexed.
  EXPECT_TRUE(Names().size() == 1 && Names()[0] == "Folder");
  EXPECT_EQ(EraseFile(CountedString(Dos("MIVONEWS.LCL"))), kFileNotFound);
  // A directory is found by the same lookup, in any letter case, but is refused and stays.
  EXPECT_EQ(EraseFile(CountedString(Dos("folder"))), kAccessDenied);
  EXPECT_EQ(EraseFile(""), kFileNotFound);
}

// --- Opening what is not a regular file ---

class DosOpen : public DosTempDir {};

TEST_F(DosOpen, OnlyRegularFilesOpen) {
  MakeDir("MVO3.Ans");
  Put("plain.txt", "x");
  ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0600), 0);
  TextFile f;
  EXPECT_EQ(OpenText(f, CountedString(Dos("mvo3.ans"))), kAccessDenied);
  // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
  // here, so a plain open would hang the test.
  EXPECT_EQ(OpenText(f, CountedString(Dos("pipe"))), kAccessDenied);  // and does not block
  EXPECT_EQ(OpenText(f, "/dev/null"), kAccessDenied);
  // A regular file in the place of a directory is a bad path, which differs from a file that is
  // not there.
  EXPECT_EQ(OpenText(f, CountedString(Dos("plain.txt\\inner"))), kPathNotFound);
  // The same f has been through four failed opens, and none of them may leave it open.
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(OpenText(f, CountedString(Dos("PLAIN.TXT"))), 0);
  EXPECT_TRUE(f.IsOpen());
}

// --- Reading lines and bytes ---

struct LineCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters and
  // digits.
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class DosReadLine : public DosTempDir, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DosReadLine, SplitsAsDosDoes) {
  Put("page", GetParam().bytes);
  TextFile f;
  ASSERT_EQ(OpenText(f, CountedString(Dos("page"))), 0);
  EXPECT_EQ(ReadAllLines(f), GetParam().lines);
  // Past the end: empty lines, no error, still at the end.
  EXPECT_EQ(ReadLine(f), "");
  EXPECT_EQ(ReadLine(f), "");
  EXPECT_TRUE(AtEndOfText(f));
  EXPECT_EQ(ReadChar(f), 0x1A);
}

// A line keeps at most 255 characters, so 300 is over the limit and 255 is just within it.
const std::string k300(300, 'x');
const std::string k255(255, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, DosReadLine,
    ::testing::Values(
        LineCase{"CrAndCrLf", "one\rtwo\r\nthree", {"one", "two", "three"}},
        LineCase{"EmptyLines", "a\r\n\r\nb\r", {"a", "", "b"}},
        LineCase{"LoneLfEndsALine", "x\ny\r\nz\n", {"x", "y", "z"}},
        LineCase{"OnlyOneLfSkipped", "a\r\n\nb", {"a", "", "b"}},
        LineCase{"ByteOrderMarkBeforeLine1", "\xEF\xBB\xBF" + k255 + "\r\nb", {k255, "b"}},
        LineCase{"ByteOrderMarkLaterIsText", "a\r\n\xEF\xBB\xBF" "b", {"a", "\xEF\xBB\xBF" "b"}},
        LineCase{"HalfAByteOrderMarkIsText", "\xEF\xBB" "a", {"\xEF\xBB" "a"}},
        LineCase{"LfAtBufferEnd", std::string(65535, 'a') + "\nb", {std::string(255, 'a'), "b"}},
        LineCase{"EndOfTextByte", "top\r\nend\x1Ahidden\r\n", {"top", "end"}},
        LineCase{"EndOfTextAtLineStart", "top\r\n\x1A", {"top"}},
        LineCase{"OverlongLineCut", k300 + "\r\nnext\r\n", {k255, "next"}},
        LineCase{"OverlongLastLine", k300, {k255}},
        LineCase{"Exactly255", k255 + "\r\n", {k255}},
        LineCase{"LfCrIsTwoEmptyLines", "\n\rx", {"", "", "x"}},
        LineCase{"NulKept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        LineCase{"Empty", "", {}},
        LineCase{"CrLfAcrossBufferEdge", std::string(65535, 'a') + "\r\nb\r\n",
                 {std::string(255, 'a'), "b"}},
        LineCase{"CrAtBufferEnd", std::string(65535, 'a') + "\r", {std::string(255, 'a')}}),
    [](const auto& info) { return std::string(info.param.name); });

class DosReadChar : public DosTempDir {};

TEST_F(DosReadChar, BytesUpToTheEndOfTextMark) {
  // The length is given because of the NUL: 6 bytes up to and including the mark, then the 5 of
  // "after".
  Put("page", std::string("a\r\n\0\xFF\x1A" "after", 11));
  TextFile f;
  ASSERT_EQ(OpenText(f, CountedString(Dos("page"))), 0);
  std::string seen;
  while (!AtEndOfText(f)) seen.push_back(static_cast<char>(ReadChar(f)));
  // Read byte by byte, CR and LF come through unchanged, and 0xFF is an ordinary byte and not an
  // end. The mark stops the loop before it is read.
  EXPECT_EQ(seen, std::string("a\r\n\0\xFF", 5));
  EXPECT_EQ(ReadChar(f), 0x1A);  // the mark itself
}

TEST_F(DosReadChar, LargeFileReadWholeAndThenEnd) {
  std::string bytes;
  // The pattern repeats every 26 bytes, and 65536 is not a multiple of 26, so a 64 KB block that
  // was lost or read twice would shift the letters and show up in the comparison.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
  Put("big", bytes);
  TextFile f;
  ASSERT_EQ(OpenText(f, CountedString(Dos("BIG"))), 0);
  std::string seen;
  while (!AtEndOfText(f)) seen.push_back(static_cast<char>(ReadChar(f)));
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(ReadChar(f), 0x1A);
  EXPECT_EQ(ReadChar(f), 0x1A);
}

TEST_F(DosReadChar, ReopeningStartsAgain) {
  Put("one", "first\r\n");
  Put("two", "second\r\n");
  TextFile f;
  ASSERT_EQ(OpenText(f, CountedString(Dos("one"))), 0);
  EXPECT_EQ(ReadLine(f), "first");
  // The second open comes without a close. It has to drop what was buffered from the first file,
  // or "second" would not be the first line read.
  ASSERT_EQ(OpenText(f, CountedString(Dos("two"))), 0);
  EXPECT_EQ(ReadLine(f), "second");
  CloseText(f);
  CloseText(f);  // a closed file stays closed
  EXPECT_FALSE(f.IsOpen());
}

// --- Writing ---

class DosWrite : public DosTempDir {};

TEST_F(DosWrite, WritesExactBytesAcrossTheBuffer) {
  std::string big(150000, 'z');
  TextFile f;
  CreateText(f, CountedString(Dos("out.txt")));
  WriteText(f, "C:\\BBS");
  WriteLineEnd(f);
  // The end-of-text byte has a meaning for reading only; written, it is a byte like the others and
  // does not cut off what follows.
  WriteText(f, CountedString("\xE1\x1A"));
  WriteText(f, big);
  CloseText(f);
  EXPECT_EQ(Get("out.txt"), "C:\\BBS\r\n\xE1\x1A" + big);
}

TEST_F(DosWrite, CreateEmptiesAnExistingFile) {
  Put("out.txt", "something long");
  TextFile f;
  CreateText(f, CountedString(Dos("OUT.TXT")));
  CloseText(f);
  EXPECT_EQ(Get("out.txt"), "");
}

// --- Run-time errors end the program ---

class DosFileErrors : public DosTempDir {
 protected:
  // How the body ends the program as a main body: the exit code and the lines.
  template <typename Body>
  std::optional<ProgramEnded> EndOf(Body&& body) {
    // Inside the fixture the plain name EndOf means this member, so the helper is called by its
    // full name.
    return testing::EndOf(end_, body);
  }
  static ProgramEnded RunTimeErrorEnd(int code, const char* line) { return {code, {line}}; }

  testing::ThrowingProgramEnd end_;
};

TEST_F(DosFileErrors, CreateUnderARegularFileIsPathNotFound) {
  Put("plain", "x");
  EXPECT_EQ(EndOf([&] {
              TextFile f;
              // CreateText returns no code to test: the failure ends the program with the DOS
              // error number, here 3, as exit code.
              CreateText(f, CountedString(Dos("plain\\inner.txt")));
            }),
            RunTimeErrorEnd(3, "Runtime error 003"));
}

TEST_F(DosFileErrors, CreateOverADirectoryIsAccessDenied) {
  MakeDir("Folder");
  EXPECT_EQ(EndOf([&] {
              TextFile f;
              CreateText(f, CountedString(Dos("FOLDER")));
            }),
            RunTimeErrorEnd(5, "Runtime error 005"));
  // CreateTextReplacing is handed the program end it works with, so it gets a new one here; end_
  // has already been used for the end above.
  testing::ThrowingProgramEnd replacing_end;
  EXPECT_EQ(testing::EndOf(replacing_end,
                           [&] {
                             TextFile f;
                             CreateTextReplacing(f, CountedString(Dos("folder")), replacing_end);
                           }),
            RunTimeErrorEnd(5, "Runtime error 005"));
  // The refused replacement must not leave its hidden new file behind.
  EXPECT_EQ(Names(), std::vector<std::string>{"Folder"});
}

TEST_F(DosFileErrors, EndHooksRunBeforeTheLine) {
  MakeDir("Folder");
  // The hook writes its own line, so the order of the lines shows when it ran: the screen is put
  // back first and the error is printed after that.
  end_.AtEnd([&] { end_.SysopLine("terminal restored"); });
  EXPECT_EQ(EndOf([&] {
              TextFile f;
              CreateText(f, CountedString(Dos("Folder")));
            }),
            (ProgramEnded{5, {"terminal restored", "Runtime error 005"}}));
}

TEST_F(DosFileErrors, WrongDirectionOrClosedFile) {
  Put("in.txt", "x");
  // The three codes keep the mistakes apart: 103 for a file that is not open, 104 for reading one
  // that is not open for input, 105 for writing one that is not open for output.
  const struct {
    const char* name;
    std::function<void(TextFile&)> use;
    int code;
    const char* line;
  } cases[] = {
      {"read a closed file", [](TextFile& f) { ReadChar(f); }, 103, "Runtime error 103"},
      {"write a file open for reading",
       [&](TextFile& f) {
         OpenText(f, CountedString(Dos("in.txt")));
         WriteText(f, "y");
       },
       105, "Runtime error 105"},
      {"read a file open for writing",
       [&](TextFile& f) {
         CreateText(f, CountedString(Dos("out.txt")));
         ReadLine(f);
       },
       104, "Runtime error 104"},
  };
  for (const auto& c : cases) {
    // Each case ends a program of its own, so that lines from one do not turn up in the next.
    testing::ThrowingProgramEnd end;
    EXPECT_EQ(testing::EndOf(end,
                             [&] {
                               TextFile f;
                               c.use(f);
                             }),
              RunTimeErrorEnd(c.code, c.line))
        << c.name;
  }
}

// Lowers the soft file-size limit for its lifetime; the hard limit stays, so
// the old limit can come back.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Starting from a copy of the saved limits keeps the hard limit as it is. Lowering that too
    // could not be undone without privileges.
    struct rlimit limit = saved_;
    // The limit holds for the whole process, not just for one file. Going over it also raises
    // SIGXFSZ, which by default kills the process, so these tests count on that signal being
    // ignored or handled, which leaves the write to fail with an error.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  // A copy would restore the limit a second time, and perhaps too early.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
};

TEST_F(DosFileErrors, FileSizeLimitIsAnIncompleteWrite) {
  EXPECT_EQ(EndOf([&] {
              // Declared before f, so it is destroyed after f: the limit still holds while the
              // file is cleaned up, and it is lifted even when an error leaves the body early.
              FileSizeLimit limit(1000);
              TextFile f;
              CreateText(f, CountedString(Dos("big.txt")));
              WriteText(f, std::string(5000, 'x'));
              CloseText(f);
            }),
            RunTimeErrorEnd(101, "Runtime error 101"));
}

TEST_F(DosFileErrors, FailedReplacementLeavesTheOldFileWhole) {
  Put("Mivonews.cfg", "C:\\OLD\r\nold\r\n");
  // 5000 bytes stay in the buffer until CloseText writes them out, while 200000 overflow it during
  // WriteText. Both go past the limit of 1000.
  for (std::size_t size : {5000u, 200000u}) {  // fails at close / while writing
    testing::ThrowingProgramEnd end;
    EXPECT_EQ(testing::EndOf(end,
                             [&] {
                               FileSizeLimit limit(1000);
                               TextFile f;
                               CreateTextReplacing(f, CountedString(Dos("MIVONEWS.CFG")), end);
                               WriteText(f, std::string(size, 'x'));
                               CloseText(f);
                             }),
              RunTimeErrorEnd(101, "Runtime error 101"))
        << size;
    // Neither the hidden new file nor a cut-off version of the old one may remain.
    EXPECT_EQ(Names(), std::vector<std::string>{"Mivonews.cfg"});
    EXPECT_EQ(Get("Mivonews.cfg"), "C:\\OLD\r\nold\r\n");
  }
}

TEST_F(DosFileErrors, AnEndElsewhereDropsAHalfWrittenReplacement) {
  Put("Keep.cfg", "old");
  TextFile f;  // still open when the program ends: the end must clean up
  CreateTextReplacing(f, CountedString(Dos("keep.cfg")), end_);
  WriteText(f, "new");
  // The error has nothing to do with f, which lives outside the body and is not destroyed before
  // the checks. The removal therefore has to come from end_, which CreateTextReplacing was given.
  EXPECT_EQ(EndOf([] { throw RunTimeError(30); }), RunTimeErrorEnd(30, "Runtime error 030"));
  EXPECT_EQ(Names(), std::vector<std::string>{"Keep.cfg"});
  EXPECT_EQ(Get("Keep.cfg"), "old");
}

// --- Directory search ---

class DosSearch : public DosTempDir {
 protected:
  std::vector<std::string> All(const std::string& pattern, std::uint8_t attr = kAttrArchive,
                               int* first_result = nullptr) {
    SearchRecord rec;
    std::vector<std::string> names;
    int rc = SearchFirst(CountedString(pattern), attr, rec);
    // Keeps the result of the first search alone, since rc goes on changing in the loop below.
    if (first_result) *first_result = rc;
    while (rc == 0) {
      names.push_back(rec.name.str());
      rc = SearchNext(rec);
    }
    // Once a name has been found, the search may stop only with kNoMoreFiles. Another error is
    // allowed just when it came straight away, and the caller can then look at it.
    EXPECT_TRUE(rc == kNoMoreFiles || names.empty()) << rc;
    return names;
  }
};

TEST_F(DosSearch, PagePatternFindsOrdinaryFilesOnly) {
  Put("MVO1.Ans", "1");
  Put("mvo2.ans", "2");
  Put("MVOINFO.Ans", "i");
  MakeDir("MVO3.Ans");
  Put(".MVO4.Ans", "hidden");
  Put("MVO5.Ansi", "no");
  Put("XMVO6.Ans", "no");
  ASSERT_EQ(mkfifo(Host("MVO7.Ans").c_str(), 0600), 0);
  std::filesystem::create_symlink(Host("MVO1.Ans"), Host("MVO8.Ans"));
  // Names come in byte order, capitals before small letters, so mvo2.ans is last. The link to a
  // regular file counts as a file, and the pattern has to cover the whole name, which rules out
  // MVO5.Ansi and XMVO6.Ans.
  EXPECT_EQ(All(Dos("MVO*.Ans")),
            (std::vector<std::string>{"MVO1.Ans", "MVO8.Ans", "MVOINFO.Ans", "mvo2.ans"}));
  // A question mark stands for one character, so MVOINFO.Ans drops out.
  EXPECT_EQ(All(Dos("mvo?.ANS")), (std::vector<std::string>{"MVO1.Ans", "MVO8.Ans", "mvo2.ans"}));
  // The attributes add directories and names with a leading dot to the ordinary files; the pipe is
  // left out even so.
  EXPECT_EQ(All(Dos("*.Ans"), kAttrArchive | kAttrDirectory | kAttrHidden),
            (std::vector<std::string>{".MVO4.Ans", "MVO1.Ans", "MVO3.Ans", "MVO8.Ans",
                                      "MVOINFO.Ans", "XMVO6.Ans", "mvo2.ans"}));
}

TEST_F(DosSearch, WildcardForms) {
  Put("README", "");
  Put("a.b.c", "");
  Put("Notes.TXT", "");
  // As in DOS, *.* also takes a name without a dot, and readme.* below does the same.
  EXPECT_EQ(All(Dos("*.*")), (std::vector<std::string>{"Notes.TXT", "README", "a.b.c"}));
  EXPECT_EQ(All(Dos("*")), (std::vector<std::string>{"Notes.TXT", "README", "a.b.c"}));
  EXPECT_EQ(All(Dos("readme.*")), std::vector<std::string>{"README"});
  EXPECT_EQ(All(Dos("*.c")), std::vector<std::string>{"a.b.c"});
  // Notes has five letters, so five question marks match it and four do not.
  EXPECT_EQ(All(Dos("?????.txt")), std::vector<std::string>{"Notes.TXT"});
  EXPECT_EQ(All(Dos("????.txt")), std::vector<std::string>{});
}

TEST_F(DosSearch, NameWithoutWildcardsIsTheFileAnOpenFinds) {
  Put("Sub/Mivonews.cfg", "");
  Put("Sub/MIVONEWS.CFG", "");
  // Both files match when case is ignored, yet one is returned: the exact spelling if there is
  // one, else the first in byte order, and MIVONEWS.CFG sorts before Mivonews.cfg.
  EXPECT_EQ(All(Dos("SUB\\mivonews.cfg")), std::vector<std::string>{"MIVONEWS.CFG"});
  EXPECT_EQ(All(Dos("sub\\Mivonews.cfg")), std::vector<std::string>{"Mivonews.cfg"});
}

TEST_F(DosSearch, ResultCodes) {
  Put("Pages/MVO1.Ans", "");
  Put("plain", "");
  // Starts at a value that is none of the expected results, so a code that was never stored would
  // be noticed.
  int rc = -1;
  EXPECT_EQ(All(Dos("PAGES\\mvo*.ans"), kAttrArchive, &rc), std::vector<std::string>{"MVO1.Ans"});
  EXPECT_EQ(rc, 0);
  All(Dos("Pages\\*.txt"), kAttrArchive, &rc);
  EXPECT_EQ(rc, kNoMoreFiles);
  All(Dos("Missing\\*.Ans"), kAttrArchive, &rc);
  EXPECT_EQ(rc, kPathNotFound);
  All(Dos("plain\\*.Ans"), kAttrArchive, &rc);
  EXPECT_EQ(rc, kPathNotFound);
  // A pattern that ends in a separator names an existing directory but no file, so the answer is
  // kNoMoreFiles and not kPathNotFound.
  All(Dos("Pages\\"), kAttrArchive, &rc);
  EXPECT_EQ(rc, kNoMoreFiles);
}

TEST_F(DosSearch, RelativePatternSearchesTheCurrentDirectory) {
  Put("MVO1.Ans", "");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(Root());
  auto names = All("mvo*.ans");
  // The current directory belongs to the whole process, so it is put back before the result is
  // checked and other tests are not affected.
  std::filesystem::current_path(old);
  EXPECT_EQ(names, std::vector<std::string>{"MVO1.Ans"});
}

}  // namespace
}  // namespace mivo
