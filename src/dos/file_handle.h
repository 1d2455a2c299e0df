// What each platform gives the text files (text_file.cpp, written once: the
// buffer, the 1Ah rule, the new file written beside its name and renamed over
// it): a file handle as an int, and the few operations on handles and names
// that the two systems spell differently. Implemented in posix/files.cpp and
// win32/files.cpp. Every failure is a DOS error code, 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/counted_string.h"

namespace mivo::file_handle {

constexpr int kNone = -1;

// name (a DOS path) opened for reading into *handle. A directory, device or
// pipe is refused with 5.
int OpenForReading(const CountedString& name, int* handle);
// name created, or emptied when it is there (an existing name differing only
// in case is reused), for writing into *handle.
int CreateForWriting(const CountedString& name, int* handle);

// Where a replacement of name is written: a new file beside it, out of
// directory searches, that Rename puts in target's place. An empty temp: the
// name is a device or pipe, opened as CreateForWriting opens it.
struct Beside {
  int handle = kNone;
  std::string temp;
  std::string target;
};
int CreateBeside(const CountedString& name, Beside* beside);
// The name both platforms give the new file: in target's directory (after the
// last of separators), a dot, the base name cut to 200 bytes, a dot; the
// platform adds what makes it unique.
std::string BesidePrefix(const std::string& target, const char* separators);

// Up to size bytes into to; *got is 0 at the end of the file.
int Read(int handle, std::uint8_t* to, std::size_t size, std::size_t* got);
// Every byte, or the code of the write that stopped short (101 for a full
// disk or the file-size limit).
int WriteAll(int handle, const std::uint8_t* bytes, std::size_t size);
// The file's contents on the disk.
int Sync(int handle);
// The handle is gone whatever the answer.
int Close(int handle);
// from put in to's place in one step, made durable as far as the system can.
int Rename(const std::string& from, const std::string& to);
// Best effort: a file that cannot be removed stays.
void Remove(const std::string& path);

}  // namespace mivo::file_handle
