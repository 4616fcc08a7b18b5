#define FUSE_USE_VERSION 35
#include "end_to_end/ppdev_file_server.h"

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "end_to_end/private_mount.h"

namespace pelorin::testing {
namespace {

constexpr fuse_ino_t rootInode = FUSE_ROOT_ID;
constexpr fuse_ino_t portInode = 2;
constexpr const char* portName = "parport0";
// A look-up of this name ends the serving once it is answered.
constexpr const char* endName = "end";
// Debian's group lp, which owns the parallel port device files.
constexpr gid_t lpGroup = 7;
// Nothing here changes behind the kernel's back, so it may keep what it was told.
constexpr double cacheSeconds = 3600;

PpdevFileServer& serverOf(fuse_req_t request) {
    return *static_cast<PpdevFileServer*>(fuse_req_userdata(request));
}

struct stat attributesOf(fuse_ino_t inode) {
    struct stat attributes {};
    attributes.st_ino = inode;
    if (inode == rootInode) {
        attributes.st_mode = S_IFDIR | 0755;
        attributes.st_nlink = 2;
    } else {
        attributes.st_mode = S_IFREG | 0660;
        attributes.st_nlink = 1;
        attributes.st_gid = lpGroup;
    }
    return attributes;
}

void lookUp(fuse_req_t request, fuse_ino_t parent, const char* name) {
    if (parent == rootInode && std::strcmp(name, endName) == 0) serverOf(request).endServing();
    if (parent != rootInode || std::strcmp(name, portName) != 0) {
        fuse_reply_err(request, ENOENT);
        return;
    }
    fuse_entry_param entry{};
    entry.ino = portInode;
    entry.attr = attributesOf(portInode);
    entry.attr_timeout = cacheSeconds;
    entry.entry_timeout = cacheSeconds;
    fuse_reply_entry(request, &entry);
}

void getAttributes(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
    const struct stat attributes = attributesOf(inode);
    fuse_reply_attr(request, &attributes, cacheSeconds);
}

void openPort(fuse_req_t request, fuse_ino_t inode, fuse_file_info* file) {
    if (inode != portInode) {
        fuse_reply_err(request, EISDIR);
        return;
    }
    file->fh = serverOf(request).withPort([](EmulatedPpdev& port) { return port.open(); });
    file->direct_io = 1;
    file->nonseekable = 1;
    fuse_reply_open(request, file);
}

void closePort(fuse_req_t request, fuse_ino_t, fuse_file_info* file) {
    serverOf(request).withPort([file](EmulatedPpdev& port) {
        port.close(file->fh);
        return 0;
    });
    fuse_reply_err(request, 0);
}

// On a regular file the kernel passes only ioctls whose number encodes the argument's size
// and direction, and copies the argument in and out itself; all of ppdev's are such.
void control(fuse_req_t request, fuse_ino_t, unsigned int command, void*, fuse_file_info* file,
             unsigned flags, const void* input, std::size_t inputSize, std::size_t outputSize) {
    if (flags & FUSE_IOCTL_COMPAT) {
        fuse_reply_err(request, ENOSYS);
        return;
    }
    const std::span<const std::uint8_t> argument(static_cast<const std::uint8_t*>(input),
                                                 inputSize);
    const PpdevAnswer answer = serverOf(request).withPort(
        [&](EmulatedPpdev& port) { return port.control(file->fh, command, argument); });
    if (answer.result != 0) {
        fuse_reply_err(request, -answer.result);
    } else {
        fuse_reply_ioctl(request, 0, &answer.value, outputSize > 0 ? 1 : 0);
    }
}

const fuse_lowlevel_ops operations = [] {
    fuse_lowlevel_ops table{};
    table.lookup = lookUp;
    table.getattr = getAttributes;
    table.open = openPort;
    table.release = closePort;
    table.ioctl = control;
    return table;
}();

}  // namespace

PpdevFileServer::PpdevFileServer(const FlashMemory& memory, PpdevFaults faults,
                                 const DeviceSettings& settings)
    : port_(settings, memory, faults) {
    failure_ = ownMountNamespaceFailure();
    if (!failure_.empty()) return;
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        failure_ = "no /dev/fuse: " + std::string(std::strerror(errno));
        return;
    }
    char directory[] = "/tmp/pelorin-ppdev-XXXXXX";
    if (::mkdtemp(directory) == nullptr) {
        failure_ = "no mount directory: " + std::string(std::strerror(errno));
        return;
    }
    mountDirectory_ = directory;
    if (mount()) server_ = std::thread([this] { fuse_session_loop(session_); });
}

// allow_other lets a user other than root reach the file at all; default_permissions makes the
// kernel check its mode and owners, as it does for a device file.
bool PpdevFileServer::mount() {
    std::vector<const char*> arguments{"pelorin-ppdev", "-o",
                                       "allow_other,default_permissions,fsname=pelorin-ppdev"};
    fuse_args options =
        FUSE_ARGS_INIT(static_cast<int>(arguments.size()), const_cast<char**>(arguments.data()));
    session_ = fuse_session_new(&options, &operations, sizeof operations, this);
    fuse_opt_free_args(&options);
    if (session_ == nullptr) {
        failure_ = "no FUSE session";
        return false;
    }
    if (fuse_session_mount(session_, mountDirectory_.c_str()) != 0) {
        failure_ = "FUSE mount on " + mountDirectory_.string() + " refused";
        return false;
    }
    return true;
}

// The loop looks at its end only between requests, and a request of the destructor's own
// would wait for ever for a loop that had ended: so the server ends itself, having answered.
// The kernel sends each look-up of a name that is not there, as it keeps no answer of ENOENT.
PpdevFileServer::~PpdevFileServer() {
    if (server_.joinable()) {
        ::access((mountDirectory_ / endName).c_str(), F_OK);
        server_.join();
    }
    if (session_ != nullptr) {
        fuse_session_unmount(session_);
        fuse_session_destroy(session_);
    }
    if (!mountDirectory_.empty()) ::rmdir(mountDirectory_.c_str());
}

void PpdevFileServer::endServing() {
    fuse_session_exit(session_);
}

PpdevRecord PpdevFileServer::record() const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return port_.openFiles() == 0; });
    return port_.record();
}

void PpdevFileServer::vanish() {
    std::lock_guard lock(mutex_);
    port_.vanish();
}

long PpdevFileServer::calls() const {
    std::lock_guard lock(mutex_);
    return port_.record().calls;
}

FlashMemory PpdevFileServer::memory() const {
    std::lock_guard lock(mutex_);
    return port_.memory();
}

}  // namespace pelorin::testing
