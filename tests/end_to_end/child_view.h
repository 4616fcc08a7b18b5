#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelorin::testing {

// Steps a child takes before it becomes the program, to give it a view of the machine of its
// own. A step that fails ends the child with status 125 and says why on standard error.

inline constexpr uid_t nobody = 65534;

[[noreturn]] inline void failSetup(const char* step) {
    dprintf(STDERR_FILENO, "child setup: %s: %s\n", step, std::strerror(errno));
    _exit(125);
}

inline void require(bool done, const char* step) {
    if (!done) failSetup(step);
}

// A mount namespace of the child's own, its mounts hidden from the machine, and in it a /dev
// that holds only null.
inline void ownDeviceDirectory() {
    require(::unshare(CLONE_NEWNS) == 0, "mount namespace");
    require(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private");
    require(::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=755") == 0, "/dev");
    require(::mknod("/dev/null", S_IFCHR, makedev(1, 3)) == 0 && ::chmod("/dev/null", 0666) == 0,
            "/dev/null");
}

// The program then runs as the user nobody, in no group besides nogroup.
inline void becomeNobody() {
    require(::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0,
            "user nobody");
}

}  // namespace pelorin::testing
