#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/linux/dos_file_system.h"
#include "platform/linux/signal_fixture.h"
#include "platform/stop_request.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A parameter file or HEX file that is a link to /dev/zero never ends; its reading used to
// go on for ever, past SIGTERM, and the parameter file's reader grew without bound meanwhile.
class EndlessFileReading : public testing::ProgramSignals {
protected:
    void SetUp() override {
        ProgramSignals::SetUp();
        directory_ = fs::temp_directory_path() / ("pelorin-endless-" + std::to_string(getpid()));
        fs::create_directories(directory_);
        fs::create_symlink("/dev/zero", directory_ / "Pelorin.par");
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
