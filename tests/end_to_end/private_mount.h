#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace pelorin::testing {

// Moves the calling process to a mount namespace of its own, with propagation to the machine's
// mounts turned off; from then on what it mounts, and what the programs it starts mount, stays
// out of the machine's sight. Once per process: the answer is empty when it could, else why not.
inline const std::string& ownMountNamespaceFailure() {
    static const std::string failure = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return "no mount namespace of its own: " + std::string(std::strerror(errno));
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "mounts not private: " + std::string(std::strerror(errno));
        return std::string();
    }();
    return failure;
}

// A mount over a test's run directory that neither the machine nor other processes see: the
// test process first moves to a mount namespace of its own (see above). The mount is taken away
// when this is dropped, before the run directory is removed. Needs CAP_SYS_ADMIN; failure() says
// why a machine cannot, for GTEST_SKIP.
class PrivateMount {
public:
    enum class Kind { smallDisk, readOnly };

    // smallDisk: an empty tmpfs of sizeBytes over the directory. readOnly: the directory
    // itself, read-only.
    PrivateMount(const std::filesystem::path& directory, Kind kind, std::size_t sizeBytes = 0)
        : directory_(directory) {
        if (!enterOwnNamespace()) return;
        if (kind == Kind::smallDisk) {
            const std::string options = "size=" + std::to_string(sizeBytes);
            mounted_ = check(::mount("tmpfs", path(), "tmpfs", 0, options.c_str()), "tmpfs");
        } else {
            mounted_ =
                check(::mount(path(), path(), nullptr, MS_BIND, nullptr), "bind") &&
                check(::mount(nullptr, path(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                      "read-only remount");
            if (!mounted_) ::umount2(path(), MNT_DETACH);
        }
    }
    ~PrivateMount() {
        if (mounted_) ::umount2(path(), MNT_DETACH);
    }
    PrivateMount(const PrivateMount&) = delete;
    PrivateMount& operator=(const PrivateMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }

private:
    const char* path() const { return directory_.c_str(); }

    bool enterOwnNamespace() {
        failure_ = ownMountNamespaceFailure();
        return failure_.empty();
    }

    bool check(int result, const char* step) {
        if (result == 0) return true;
        failure_ = std::string(step) + " mount refused: " + std::strerror(errno);
        return false;
    }

    std::filesystem::path directory_;
    bool mounted_ = false;
    std::string failure_;
};

}  // namespace pelorin::testing
