// What the DOS file services share on either platform: the lines of a text
// file, the C library's error numbers as the DOS error codes a run-time
// error reports, and the next match of a search.
#include <cerrno>
#include <string_view>

#include "console/dos.h"
#include "console/text_lines.h"

namespace mivo {

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case ENOSPC:
    case EFBIG: return kDiskFull;
    default: return writing ? kDiskWriteFault : kDiskReadFault;
  }
}

CountedString ReadLine(TextFile& f) {
  struct Bytes {
    TextFile& f;
    bool More() { return f.pos_ < f.len_ || FillBuffer(f); }
    std::uint8_t Peek() const { return f.buffer_[f.pos_]; }
    void Skip() { ++f.pos_; }
  } bytes{f};
  if (!f.past_start_ && f.pos_ == 0 && bytes.More())
    f.pos_ += ByteOrderMarkLength(
        std::string_view(reinterpret_cast<const char*>(f.buffer_.data()), f.len_));
  return ReadTextLine(bytes);
}

int SearchNext(SearchRecord& rec) {
  if (rec.next >= rec.matches.size()) return kNoMoreFiles;
  rec.name = CountedString(rec.matches[rec.next++]);
  return 0;
}

}  // namespace mivo
