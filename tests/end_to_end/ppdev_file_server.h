#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "end_to_end/emulated_ppdev.h"

struct fuse_session;

namespace pelorin::testing {

// One file, parport0, in a FUSE mount of its own, that answers the ppdev ioctls as the kernel's
// driver does, with EmulatedPpdev behind it: a program that opens it talks to the simulated
// board through the real kernel path (request numbers, argument sizes, open flags). Like a
// real /dev/parport0 it belongs to root and the group lp (rw-rw----), and the kernel checks
// that. The mount lives in the test process's own mount namespace and is served by a thread
// of it until this is dropped. Needs /dev/fuse and the right to mount; failure() says why
// not, for GTEST_SKIP.
class PpdevFileServer {
public:
    explicit PpdevFileServer(const FlashMemory& memory, PpdevFaults faults = {},
                             const DeviceSettings& settings = {});
    ~PpdevFileServer();
    PpdevFileServer(const PpdevFileServer&) = delete;
    PpdevFileServer& operator=(const PpdevFileServer&) = delete;

    const std::string& failure() const { return failure_; }
    std::filesystem::path file() const { return mountDirectory_ / "parport0"; }

    // What the port saw once the program's file is closed: the kernel tells the server of a
    // close after the program has gone, so this waits for it a while.
    PpdevRecord record() const;
    long calls() const;
    void vanish();
    FlashMemory memory() const;

    // For the FUSE handlers: the end of the serving after the request at hand, and the port,
    // with the lock that the test's view shares.
    void endServing();
    template <typename Use>
    auto withPort(Use use) {
        std::lock_guard lock(mutex_);
        auto result = use(port_);
        changed_.notify_all();
        return result;
    }

private:
    bool mount();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    EmulatedPpdev port_;
    std::filesystem::path mountDirectory_;
    fuse_session* session_ = nullptr;
    std::thread server_;
    std::string failure_;
};

}  // namespace pelorin::testing
