#include "os/wait_bound.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "os/file_descriptor.h"

namespace pelorin {
namespace {

// A lock held by another open of the file, as another process would hold it: flock() waits
// for it without end unless the bound breaks in.
TEST(WaitBound, BreaksABlockedLockWaitOnceItHasPassed) {
    std::string name = "/tmp/pelorin-wait-bound-XXXXXX";
    const FileDescriptor holder(::mkstemp(name.data()));
    ASSERT_TRUE(holder.valid());
    const FileDescriptor waiter(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    ::unlink(name.c_str());
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

    const WaitBound bound(std::chrono::milliseconds(100));
    ASSERT_TRUE(bound.armed());
    int interruptions = 0;
    while (!bound.passed()) {
        ASSERT_NE(::flock(waiter.get(), LOCK_EX), 0) << "the lock is held";
        EXPECT_EQ(errno, EINTR);
        ++interruptions;
    }
    EXPECT_GE(interruptions, 1);
}

}  // namespace
}  // namespace pelorin
