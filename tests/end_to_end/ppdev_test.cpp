#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

#include "end_to_end/child_view.h"
#include "end_to_end/ppdev_file_server.h"
#include "end_to_end/program_run.h"
#include "end_to_end/programmed_memory.h"
#include "image/hex_fixtures.h"

namespace pelorin {
namespace {

using testing::PpdevFaults;
using testing::PpdevFileServer;
using testing::PpdevRecord;

using testing::require;

bool createFile(const char* path, const char* text) {
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return false;
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = ::write(file, text, std::strlen(text)) == length;
    return ::close(file) == 0 && written;
}

// The child's own view of the machine, as on a PC with the drivers parport_pc and ppdev loaded:
// a /dev that holds only null and, as parport0, the served file; and the kernel's report of
// the port's registers at 888 (0x378) and its ECP registers at 1912 (0x778). Optionally the
// program then runs as the user nobody, who is not in the group lp.
testing::ChildSetup portView(const std::filesystem::path& servedFile, bool asNobody = false) {
    return [servedFile, asNobody] {
        // Only the standard streams go on: a copy of the test's /dev/fuse descriptor would keep
        // the connection up, and this process waiting, should the test end in between.
        require(::close_range(STDERR_FILENO + 1, ~0U, 0) == 0, "closing descriptors");
        testing::ownDeviceDirectory();
        require(createFile("/dev/parport0", ""), "/dev/parport0");
        require(::mount(servedFile.c_str(), "/dev/parport0", nullptr, MS_BIND, nullptr) == 0,
                "served file over /dev/parport0");
        require(::mount("tmpfs", "/proc/sys/dev", "tmpfs", 0, "mode=755") == 0, "/proc/sys/dev");
        require(::mkdir("/proc/sys/dev/parport", 0755) == 0 &&
                    ::mkdir("/proc/sys/dev/parport/parport0", 0755) == 0 &&
                    createFile("/proc/sys/dev/parport/parport0/base-addr", "888\t1912\n"),
                "base-addr");
        if (asNobody) testing::becomeNobody();
    };
}

// The program, the default backend chosen by its name.
const testing::Environment ppdevSettings{{"PELORIN_PORT", "ppdev"}};

// The sdcc program and, made by srec_cat from it, the bytes it holds.
class PpdevEndToEnd : public ::testing::Test {
protected:
    PpdevEndToEnd() {
        directory.write("pattern.hex", testing::fixtureText("pattern.ihx"));
        expected = testing::erasedAndProgrammed(
            testing::imageOfHexDump(testing::fixtureText("pattern.ihx.dump")));
    }

    // False, with the test skipped for the reason, where this machine cannot serve the file.
    bool serve(PpdevFaults faults = {}) {
        server.emplace(cleared, faults);
        if (server->failure().empty()) return true;
        [this] { GTEST_SKIP() << "ppdev through FUSE: " << server->failure(); }();
        return false;
    }

    // The device had been written before with zeros, so that only an erase makes it FF.
    const FlashMemory cleared{};
    FlashMemory expected;
    testing::RunDirectory directory;
    std::optional<PpdevFileServer> server;
};

// Partly written: erased, but only some of the program's bytes are in.
::testing::AssertionResult stoppedInTheMiddle(const FlashMemory& memory,
                                              const FlashMemory& expected) {
    int written = 0, missing = 0;
    for (int address = 0; address < flashSize; ++address) {
        if (memory[address] == 0x00 && expected[address] != 0x00)
            return ::testing::AssertionFailure() << "not erased at " << address;
        if (expected[address] == 0xFF) continue;
        (memory[address] == expected[address] ? written : missing)++;
    }
    if (written > 0 && missing > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << written << " bytes written, " << missing << " missing";
}

// A point in the middle of programming: the erase and well into the program's bytes (a run
// takes some 200 ioctls a byte).
constexpr long middleOfProgramming = 8000;

TEST_F(PpdevEndToEnd, SdccProgramWithEraseEndsInTheDeviceWithTheDataRegisterAt0OnRelease) {
    if (!serve()) return;
    const auto run =
        testing::runPiped(directory, {"pattern"}, "jn", ppdevSettings, portView(server->file()));

    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(server->memory(), expected);
    const PpdevRecord record = server->record();
    EXPECT_EQ(record.dataAtRelease, std::vector<int>{0});
    EXPECT_EQ(record.closedWhileClaimed, 0);
    EXPECT_EQ(record.refusedUnclaimed, 0);
}

TEST_F(PpdevEndToEnd, PortHeldByThePrinterDriverIsRefusedWithTheRemedyAndNothingWritten) {
    if (!serve({.heldByPrinterDriver = true})) return;
    const auto run =
        testing::runPiped(directory, {"pattern"}, "jn", ppdevSettings, portView(server->file()));

    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    for (const char* line :
         {"LPT1 (/dev/parport0) ist nicht nutzbar.",
          "/dev/parport0 ist belegt: von einem anderen Programm oder dem",
          "Druckertreiber lp. Abhilfe: das Programm beenden bzw. lp entladen", "(sudo rmmod lp)."})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(server->record().registerWrites, 0);
    EXPECT_EQ(server->memory(), cleared);
}

TEST_F(PpdevEndToEnd, UserOutsideTheGroupLpIsToldToJoinItAndTheFileIsNotOpened) {
    if (!serve()) return;
    const auto run = testing::runPiped(directory, {"pattern"}, "jn", ppdevSettings,
                                       portView(server->file(), true));

    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    // The piped screen comes out in UTF-8.
    for (const char* line : {"Keine Berechtigung f\xC3\xBCr /dev/parport0.",
                             "Abhilfe: Mitglied der Gruppe lp werden (sudo usermod -aG lp "
                             "BENUTZER)"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(server->calls(), 0);
}

struct FailingCalls {
    const char* name;
    PpdevFaults faults;
    std::vector<int> dataAtRelease;
    int closedWhileClaimed;
};

void PrintTo(const FailingCalls& failing, std::ostream* out) {
    *out << failing.name;
}

class PpdevFailingCalls : public PpdevEndToEnd,
                          public ::testing::WithParamInterface<FailingCalls> {};

// A port that vanished answers nothing more, and the kernel releases it at the close; one that
// failed once is still there, and the target is let out of reset before the release.
TEST_P(PpdevFailingCalls, EndTheRunWithTheBrokenConnectionNamedAndTheTargetOutOfReset) {
    if (!serve(GetParam().faults)) return;
    const auto run =
        testing::runPiped(directory, {"pattern"}, "jn", ppdevSettings, portView(server->file()));

    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    const char* line = "Die Verbindung zu /dev/parport0 ist abgerissen (errno 5).";
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    EXPECT_TRUE(stoppedInTheMiddle(server->memory(), expected));
    const PpdevRecord record = server->record();
    EXPECT_EQ(record.dataAtRelease, GetParam().dataAtRelease);
    EXPECT_EQ(record.closedWhileClaimed, GetParam().closedWhileClaimed);
}

INSTANTIATE_TEST_SUITE_P(Ppdev, PpdevFailingCalls,
                         ::testing::Values(FailingCalls{"portVanishes",
                                                        {.firstFailingCall = middleOfProgramming},
                                                        {},
                                                        1},
                                           FailingCalls{"oneCallFails",
                                                        {.firstFailingCall = middleOfProgramming,
                                                         .lastFailingCall = middleOfProgramming},
                                                        {0},
                                                        0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PpdevEndToEnd, SigtermWhileProgrammingEndsWith143AndTheDataRegisterAt0OnRelease) {
    if (!serve()) return;
    testing::TerminalRun run(directory, {"pattern"}, ppdevSettings, 25, 80,
                             portView(server->file()));
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("j");
    ASSERT_TRUE(run.waitUntil([this](const testing::TerminalScreen&) {
        return server->calls() >= middleOfProgramming;
    })) << run.output;
    run.signal(SIGTERM);

    EXPECT_EQ(run.finish(), 143) << run.output;
    EXPECT_TRUE(stoppedInTheMiddle(server->memory(), expected));
    EXPECT_EQ(server->record().dataAtRelease, std::vector<int>{0});
}

// Waits until the run makes no ioctl for the given time, after it has made one at all.
bool pauseOfTheRun(testing::TerminalRun& run, const PpdevFileServer& server,
                   std::chrono::milliseconds pause) {
    const long before = server.calls();
    long last = before;
    auto changed = std::chrono::steady_clock::now();
    return run.waitUntil([&](const testing::TerminalScreen&) {
        const long now = server.calls();
        if (now != last) changed = std::chrono::steady_clock::now();
        last = now;
        return now != before && std::chrono::steady_clock::now() - changed >= pause;
    });
}

// A port that vanished (an adapter pulled out) while the run waits for the erase, then SIGTERM:
// the lines can't be set low any more, and the run still ends as stopped.
TEST_F(PpdevEndToEnd, SigtermAfterThePortVanishedStillEndsWith143) {
    if (!serve()) return;
    testing::TerminalRun run(directory, {"pattern"}, ppdevSettings, 25, 80,
                             portView(server->file()));
    ASSERT_TRUE(run.waitFor("(J/N)?")) << run.output;
    run.type("j");
    // The erase wait (500 ms and more) is the only pause of the run longer than the waits of
    // about 100 ms after reset and after Programming Enable.
    ASSERT_TRUE(pauseOfTheRun(run, *server, std::chrono::milliseconds(300))) << run.output;
    server->vanish();
    run.signal(SIGTERM);

    EXPECT_EQ(run.finish(), 143) << run.output;
    EXPECT_EQ(server->record().dataAtRelease, std::vector<int>{});
}

}  // namespace
}  // namespace pelorin
