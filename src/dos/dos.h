// DOS services on the host system: text files with DOS semantics (the line
// rule of text_lines.h, 1Ah end of text, case-insensitive names, "\" separators),
// directory search, the environment and starting programs. The text files are
// written once (text_file.cpp) over each platform's file handles
// (file_handle.h); the rest is implemented by each platform (posix/, win32/).
// A failed file operation throws RunTimeError (program_end.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_string.h"
#include "base/program_end.h"

namespace mivo {

class Console;

// DOS error codes used across the programs.
enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kBadFormat = 11,
  kDiskWriteFault = 29,
  kDiskReadFault = 30,
  kDiskFull = 101,
};

// An open text file. Reading is buffered; ReadChar and AtEndOfText are inline
// because pages are read one byte at a time.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  bool IsOpen() const { return handle_ >= 0; }

 private:
  friend int OpenText(TextFile&, const CountedString&);
  friend void CreateText(TextFile&, const CountedString&);
  friend void CreateTextReplacing(TextFile&, const CountedString&, ProgramEnd&);
  friend CountedString ReadLine(TextFile&);
  friend std::uint8_t ReadChar(TextFile&);
  friend std::size_t ReadTextBlock(TextFile&, std::uint8_t*, std::size_t);
  friend bool AtEndOfText(TextFile&);
  friend void WriteText(TextFile&, std::string_view);
  friend void WriteLineEnd(TextFile&);
  friend void CloseText(TextFile&);
  friend bool FillBuffer(TextFile&);
  // The buffer's and the handle's bookkeeping (text_file.cpp).
  friend struct TextFileParts;

  int handle_ = -1;
  bool writing_ = false;
  bool at_eof_ = false;  // nothing more in the file after the buffer
  // The buffer no longer holds the file's first bytes: a byte-order mark is
  // looked for only before that.
  bool past_start_ = false;
  std::vector<std::uint8_t> buffer_;
  // Reading: the next byte and the end of the bytes in buffer_. Both stay 0
  // while writing, so the inline readers go to FillBuffer, which refuses.
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t out_len_ = 0;  // writing: bytes waiting in buffer_
  // CreateTextReplacing: written here first, and renamed over final_path_ at
  // CloseText; the program's end removes it if it comes first (shared with
  // that clean-up, empty once the file is done with).
  std::shared_ptr<std::string> temp_path_;
  std::string final_path_;
};

// Fills the read buffer; false at the end of the file. A read error is a
// run-time error, and so is reading a file that is not open (103) or open for
// writing (104).
bool FillBuffer(TextFile& f);

// Opens for reading. 0, or the DOS error code (a directory or device gives 5).
int OpenText(TextFile& f, const CountedString& name);
// Creates or empties the file (an existing name differing only in case is
// reused). Failure is a run-time error.
void CreateText(TextFile& f, const CountedString& name);
// As CreateText, but the old file stays whole until CloseText renames the new
// one over it; if the program ends first, end removes the new one.
void CreateTextReplacing(TextFile& f, const CountedString& name, ProgramEnd& end);
// The next line by the rule of text_lines.h (CR LF, CR or LF ends it, 1Ah
// ends the text, 255 bytes kept); a byte-order mark in front of the first
// line is skipped. Empty at the end.
CountedString ReadLine(TextFile& f);
// True at the end of the file or in front of a 1Ah byte.
inline bool AtEndOfText(TextFile& f) {
  if (f.pos_ >= f.len_ && !FillBuffer(f)) return true;
  return f.buffer_[f.pos_] == 0x1A;
}
// The next byte; 1Ah at the end.
inline std::uint8_t ReadChar(TextFile& f) {
  if (f.pos_ >= f.len_ && !FillBuffer(f)) return 0x1A;
  return f.buffer_[f.pos_++];
}
// Up to max bytes of the text into out, as ReadChar would give them, stopping
// in front of a 1Ah byte; 0 at the end of the text.
std::size_t ReadTextBlock(TextFile& f, std::uint8_t* out, std::size_t max);
// Writing a file not open for writing is run-time error 105 (103 when closed);
// a failed write is one too (101 for a full disk or the file-size limit).
void WriteText(TextFile& f, std::string_view text);
inline void WriteText(TextFile& f, const CountedString& text) { WriteText(f, text.view()); }
inline void WriteText(TextFile& f, const char* text) { WriteText(f, std::string_view(text)); }
void WriteLineEnd(TextFile& f);
// Writes out what is buffered and closes; for CreateTextReplacing, makes the
// new file durable and renames it over the old one. A closed file is left as
// it is. A file destroyed without CloseText is flushed without complaint, or
// (CreateTextReplacing) thrown away with the old file untouched.
void CloseText(TextFile& f);

// Directory search with DOS wildcards in the last component.
struct SearchRecord {
  std::vector<std::string> matches;  // names found, in byte order
  std::size_t next = 0;
  CountedString name;  // the name of the last match
};
constexpr std::uint8_t kAttrHidden = 0x02;     // also names starting with "."
constexpr std::uint8_t kAttrDirectory = 0x10;  // also directories
constexpr std::uint8_t kAttrArchive = 0x20;    // ordinary files only
constexpr int kNoMoreFiles = 18;
// 0 for a match, else the DOS error code (18: no more files, 3: no such
// directory). Ordinary files are always found; devices and pipes never.
// A last component without wildcards names one file, as OpenText finds it.
int SearchFirst(const CountedString& pattern, std::uint8_t attr, SearchRecord& rec);
int SearchNext(SearchRecord& rec);

// Both platforms' searches end here: the names found, in byte order, and
// without a wildcard the one name an open would find (the exact spelling,
// else the first); then the first of them, as SearchNext gives it.
int FirstMatch(SearchRecord& rec, std::vector<std::string> found, bool wild,
               std::string_view name_part);

// The host name for a DOS path: "\" becomes "/", and every component is
// looked up without regard to case (exact match first). Components that do
// not exist are kept as written.
std::string HostPath(const CountedString& dos_path);

// Value of the variable named name in upper case; empty when absent.
CountedString EnvValue(const CountedString& name);

// Starts path with the tail's words as arguments and waits. 0, or the DOS
// error code of the failed start. The sysop's terminal is handed over to the
// child meanwhile (console may be null when there is no terminal). The child
// starts with default signal dispositions; Ctrl-C and Ctrl-\ belong to the
// child while it runs.
int RunProgram(Console* console, const CountedString& path, const CountedString& tail);

// Each platform's part of RunProgram (dos/program_run.cpp, written once:
// the DOS limits, the terminal handed over): starts host_path with tail as
// its words, the tail as typed, and waits. 0, or the DOS code of the failed start.
int StartProgramAndWait(const std::string& host_path, std::string_view tail);

// The DOS code for an errno value of a failed read or write.
int DosErrorFromErrno(int err, bool writing);

}  // namespace mivo

namespace mivo {
// Deletes the file (DOS lookup rules). 0, or the DOS error code (2 when no
// such file).
int EraseFile(const CountedString& name);
}  // namespace mivo
