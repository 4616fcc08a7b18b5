#include "files/shared_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "fakes/file_bytes.h"
#include "files/dos_file_system.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;

class SharedFiles : public ::testing::Test {
protected:
    SharedFiles() {
        std::string pattern = (fs::temp_directory_path() / "pelorin-shared-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category());
        directory = pattern;
    }
    ~SharedFiles() override { fs::remove_all(directory); }

    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(directory / name, std::ios::binary) << bytes;
    }

    fs::path directory;
};

TEST_F(SharedFiles, CreatesAMissingFileEmptyAndAppendsEachTextWhole) {
    {
        const auto log = openSharedFile(directory / "run.csv");
        EXPECT_EQ(log->readEnd(2), "");
        log->append("first line\r\n");
    }
    const auto log = openSharedFile(directory / "run.csv");
    log->append("second line\r\n");
    EXPECT_EQ(log->read(100), "first line\r\nsecond line\r\n");
    EXPECT_EQ(log->read(5), "first");
    EXPECT_EQ(log->readEnd(6), "line\r\n");
    EXPECT_EQ(log->readEnd(100), "first line\r\nsecond line\r\n");
}

TEST_F(SharedFiles, ReplacesTheFileALinkLeadsToWithItsPermissionBits) {
    put("counter", "41\n");
    fs::permissions(directory / "counter", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("counter", directory / "link");
    openSharedFile(directory / "link")->replace("42\n");
    EXPECT_TRUE(fs::is_symlink(directory / "link"));
    EXPECT_EQ(fileBytes(directory / "counter"), "42\n");
    EXPECT_EQ(fs::status(directory / "counter").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// The lock is the file's (flock), so a second opening waits even in the same process.
TEST_F(SharedFiles, ASecondOpenerWaitsUntilTheFirstIsDone) {
    auto first = openSharedFile(directory / "run.csv");
    std::atomic<bool> secondHasIt{false};
    std::thread second([&] {
        const auto file = openSharedFile(directory / "run.csv");
        secondHasIt = true;
        file->append("second\r\n");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondHasIt);
    first->append("first\r\n");
    first.reset();
    second.join();
    EXPECT_EQ(fileBytes(directory / "run.csv"), "first\r\nsecond\r\n");
}

// Its lock was on the old file, which the first replaced: the waiter must read the new text,
// or two runs would take one number.
TEST_F(SharedFiles, AWaiterForAFileReplacedMeanwhileGetsTheNewFile) {
    put("counter", "1\n");
    auto first = openSharedFile(directory / "counter");
    std::string seen;
    std::thread second([&] {
        const auto file = openSharedFile(directory / "counter");
        seen = file->read(100);
        file->replace("3\n");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first->replace("2\n");
    first.reset();
    second.join();
    EXPECT_EQ(seen, "2\n");
    EXPECT_EQ(fileBytes(directory / "counter"), "3\n");
}

TEST_F(SharedFiles, ADirectoryIsRefusedByItsDosName) {
    fs::create_directory(directory / "LOG");
    DosFileSystem files(directory);
    try {
        files.openShared("log");
        FAIL() << "a directory was opened";
    } catch (const NotARegularFile& error) {
        EXPECT_EQ(error.number(), ErrorNumber::badFileName);
    }
}

}  // namespace
}  // namespace pelorin
