// The program through the kernel's own USB stack: a QEMU guest on Debian's kernel
// (end_to_end/usbip/run-guest.sh) that enumerates the USBasp's model through its USB/IP host
// controller, and the program in it over libusb and usbfs, as on a PC with a USBasp plugged in
// (end_to_end/usbip/usbasp-checks.sh). Each test boots the guest once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "end_to_end/programmed_memory.h"
#include "fakes/file_bytes.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

const fs::path usbipFolder = fs::path(PELORIN_SOURCE_DIR) / "tests/end_to_end/usbip";

// The guest's console, its lines without the serial line's CR.
struct GuestRun {
    int status = 0;
    std::string console;
    std::string errors;

    // The rest of the line "guest: WHAT ...", or nothing when there is none. The first line may
    // follow the escape sequences that clear the screen at boot.
    std::string result(const std::string& what) const {
        const std::string start = "guest: " + what + " ";
        std::istringstream lines(console);
        for (std::string line; std::getline(lines, line);)
            if (const auto at = line.find(start); at != std::string::npos)
                return line.substr(at + start.size());
        return {};
    }
    // The lines that start with the prefix, without it, each with its LF.
    std::string linesOf(const std::string& prefix) const {
        std::string text;
        std::istringstream lines(console);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(prefix)) text += line.substr(prefix.size()) + "\n";
        return text;
    }
};

std::string withoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// The guest that runs usbasp-checks.sh with the words given, the files in its /guest.
GuestRun bootGuest(const fs::path& work, const std::string& words,
                   const std::vector<fs::path>& files) {
    std::string command = (usbipFolder / "run-guest.sh").string() + " " + work.string() + " " +
                          (usbipFolder / "usbasp-checks.sh").string();
    for (const fs::path& file : files) command += " " + file.string();
    command += " -- " + words;
    command += " >" + (work / "console").string() + " 2>" + (work / "errors").string();
    const int waitStatus = std::system(command.c_str());
    GuestRun run;
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    run.console = withoutCarriageReturns(testing::fileBytes(work / "console"));
    run.errors = testing::fileBytes(work / "errors");
    return run;
}

// Where the guest can't be had (no QEMU, no busybox, no kernel package and no network to fetch it),
// run-guest.sh says why and exits 77.
constexpr int guestMissing = 77;

// An AT89S52's program from sdcc that reaches the top of its 8 KB.
const std::string image = "tests/image/fixtures/pattern.ihx";

// The exit status of the guest's run NAME ("guest: NAME status N from T0 to T1"), or -1.
int statusOf(const GuestRun& run, const std::string& name) {
    const std::string result = run.result(name);
    return result.starts_with("status ") ? std::stoi(result.substr(7)) : -1;
}

// The memory that the USBasp's server printed when its port was detached.
FlashMemory memoryAtTheEnd(const GuestRun& run, const std::string& server) {
    const std::string lines = run.linesOf(server + ": ");
    const auto first = lines.find("usbip: memory\n");
    const auto last = lines.find("usbip: end\n");
    if (first == std::string::npos || last == std::string::npos) return {};
    std::string hex;
    std::istringstream records(lines.substr(first, last - first));
    for (std::string record; std::getline(records, record);)
        if (record.starts_with(":")) hex += record + "\r\n";
    return flashFromHex(hex);
}

// How many of its transfers the host unlinked unanswered, as the server said at its end; -1
// where it said nothing.
int unlinkedUnanswered(const GuestRun& run, const std::string& server) {
    static const std::regex count("control transfers, ([0-9]+) unlinked unanswered");
    std::smatch match;
    const std::string lines = run.linesOf(server + ": ");
    return std::regex_search(lines, match, count) ? std::stoi(match[1]) : -1;
}

// One boot for each test: the guest in a folder of its own, the checks' console kept.
class UsbaspThroughTheKernel : public ::testing::Test {
protected:
    void boot(const std::string& checks) {
        const fs::path work =
            fs::temp_directory_path() / ("pelorin-guest-" + std::to_string(getpid()));
        fs::create_directories(work);
        run_ = bootGuest(work, checks + " " + fs::path(image).filename().string(),
                         {PELORIN_BINARY, USBIP_USBASP, fs::path(PELORIN_SOURCE_DIR) / image});
        fs::remove_all(work);
        if (run_.status == guestMissing) GTEST_SKIP() << run_.errors;
        ASSERT_EQ(run_.result("script"), "status 0") << run_.console << run_.errors;
    }

    GuestRun run_;
};

// The kernel enumerates the model as the USBasp it is, at low speed, makes its node, and the
// program finds it through libusb, claims it, and writes and verifies a whole image through usbfs;
// the part holds exactly the image. Then refusals on the same bus: a part the firmware can't
// program, a serial number that no USBasp has (with the ones there are listed as libusb found
// them), and a second run while a first has the interface claimed (the kernel shows it bound to
// usbfs); the first then ends at a stop signal.
TEST_F(UsbaspThroughTheKernel, EnumeratesClaimsProgramsAndRefuses) {
    boot("runs");
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(run_.result("usbasp node"), "/dev/bus/usb/001/002") << run_.console;
    EXPECT_EQ(run_.result("device"), "16c0:05dc www.fischl.de USBasp serial 0000 speed 1.5")
        << run_.console;

    EXPECT_EQ(statusOf(run_, "program"), 0) << run_.console;
    EXPECT_NE(run_.linesOf("program: ").find("USBasp 0000"), std::string::npos) << run_.console;
    const FlashMemory expected = testing::erasedAndProgrammed(
        testing::imageOfHexFile(testing::sourceFileBytes(image.c_str())));
    EXPECT_EQ(memoryAtTheEnd(run_, "usbasp"), expected) << run_.console;

    EXPECT_EQ(statusOf(run_, "refused-part"), 1) << run_.console;
    EXPECT_NE(run_.linesOf("refused-part: ").find("at89s51"), std::string::npos) << run_.console;
    EXPECT_EQ(statusOf(run_, "unknown-serial"), 1) << run_.console;
    EXPECT_NE(run_.linesOf("unknown-serial: ").find("Bus 001"), std::string::npos) << run_.console;

    EXPECT_EQ(run_.result("interface 0 claimed by"), "usbfs") << run_.console;
    EXPECT_EQ(statusOf(run_, "busy"), 1) << run_.console;
    EXPECT_NE(run_.linesOf("busy: ").find("/dev/bus/usb/001/002"), std::string::npos)
        << run_.console;
    EXPECT_EQ(statusOf(run_, "holding"), 128 + SIGTERM) << run_.console;
    EXPECT_EQ(run_.result("usbasp server"), "status 0") << run_.console;
}

// A USBasp that stops answering mid-run: the program's transfers time out, the kernel unlinks them
// (the server saw it), and the program ends with exit 1, not hanging. One that is unplugged
// mid-run: the kernel sees the device gone, and the program ends the same way.
TEST_F(UsbaspThroughTheKernel, AHungAndAnUnpluggedUsbaspEndTheRun) {
    boot("faults");
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(statusOf(run_, "hung"), 1) << run_.console;
    EXPECT_GT(unlinkedUnanswered(run_, "hanging"), 0) << run_.console;
    EXPECT_EQ(statusOf(run_, "unplugged"), 1) << run_.console;
}

}  // namespace
}  // namespace pelorin
