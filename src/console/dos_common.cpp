// What the DOS file services share on either platform: the C library's
// error numbers as the DOS error codes a run-time error reports, and the
// next match of a search.
#include <cerrno>

#include "console/dos.h"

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

int SearchNext(SearchRecord& rec) {
  if (rec.next >= rec.matches.size()) return kNoMoreFiles;
  rec.name = CountedString(rec.matches[rec.next++]);
  return 0;
}

}  // namespace mivo
