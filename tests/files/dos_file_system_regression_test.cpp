#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "files/dos_file_system.h"
#include "os/signal_fixture.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A file can be large or still growing; a stop signal ends its reading. (Its reading used to go
// on for ever on a link to /dev/zero, which is refused now, past SIGTERM.)
fs::path createdFile(const fs::path& path) {
    std::ofstream{path};
    return path;
}

class EndlessFileReading : public testing::ProgramSignals {
protected:
    void SetUp() override {
        ProgramSignals::SetUp();
        directory_ = fs::temp_directory_path() / ("pelorin-endless-" + std::to_string(getpid()));
        fs::create_directories(directory_);
        fs::resize_file(createdFile(directory_ / "Pelorin.par"), 1 << 20);
    }
    void TearDown() override {
        fs::remove_all(directory_);
        ProgramSignals::TearDown();
    }

    fs::path directory_;
};

TEST_F(EndlessFileReading, StopSignalEndsTheReading) {
    DosFileSystem files(directory_);
    const auto input = files.openForReading("PELORIN.PAR");
    char buffer[64];
    ASSERT_EQ(input->read(buffer, sizeof buffer), sizeof buffer);
    raise(SIGTERM);
    try {
        input->read(buffer, sizeof buffer);
        ADD_FAILURE() << "read on after SIGTERM";
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.signalNumber, SIGTERM);
    }
}

}  // namespace
}  // namespace pelorin
