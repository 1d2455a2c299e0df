// The C library's error numbers as the DOS error codes a run-time error
// reports, for the POSIX platform's file services and the tests of both.
#include <cerrno>

#include "dos/dos.h"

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

}  // namespace mivo
