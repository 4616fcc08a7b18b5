#include "platform/linux/dos_file_errors.h"

#include <cerrno>

namespace pelorin {

static_assert(EWOULDBLOCK == EAGAIN, "one case below stands for both");

std::int16_t errorNumberFor(int errorCode, FileCall call) {
    switch (errorCode) {
        case ENOENT: return 53;
        case ENOTDIR:  // a component on the way is a file, so the path does not exist
            return 76;
        case EACCES:
        case EPERM:
        case EROFS: return 75;
        case ETXTBSY:
        case EBUSY:
        case EAGAIN:  // a lock or lease that another process holds
            return 70;
        case ENAMETOOLONG:
        case EINVAL:
        case EISDIR: return 64;
        case EIO: return 57;
        case ENOSPC:
        case EDQUOT: return 61;
        case ENXIO:
        case ENODEV: return 68;
        default: return call == FileCall::openForReading ? 53 : 57;
    }
}

}  // namespace pelorin
