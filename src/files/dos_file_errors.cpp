#include "files/dos_file_errors.h"

#include <cerrno>

namespace pelorin {

static_assert(EWOULDBLOCK == EAGAIN, "one case below stands for both");

ErrorNumber errorNumberFor(int errorCode, FileCall call) {
    switch (errorCode) {
        case ENOENT: return ErrorNumber::fileNotFound;
        case ENOTDIR:  // a component on the way is a file, so the path does not exist
            return ErrorNumber::pathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return ErrorNumber::pathFileAccessError;
        case ETXTBSY:
        case EBUSY:
        case EAGAIN:  // a lock or lease that another process holds
            return ErrorNumber::permissionDenied;
        case ENAMETOOLONG:
        case EINVAL:
        case EISDIR: return ErrorNumber::badFileName;
        case EIO: return ErrorNumber::deviceIoError;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:  // the file size limit (ulimit -f) is a full disk to this file
            return ErrorNumber::diskFull;
        case EMFILE:
        case ENFILE: return ErrorNumber::tooManyFiles;
        case ENXIO:
        case ENODEV: return ErrorNumber::deviceUnavailable;
        default:
            return call == FileCall::openForReading ? ErrorNumber::fileNotFound
                                                    : ErrorNumber::deviceIoError;
    }
}

}  // namespace pelorin
