#include "links/vcd_trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "errors/refusal.h"
#include "fakes/environment.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_programmer.h"
#include "linux/port_backends.h"

namespace pelorin {
namespace {

const char* const header =
    "$date\n\t2026-12-22 12:00:00\n$end\n"
    "$version\n\tpelorin\n$end\n"
    "$timescale 100 ns $end\n"
    "$scope module pelorin $end\n"
    "$var wire 1 ! reset $end\n"
    "$var wire 1 \" sck $end\n"
    "$var wire 1 # mosi $end\n"
    "$var wire 1 $ miso $end\n"
    "$upscope $end\n"
    "$enddefinitions $end\n"
    "#0\n$dumpvars\nx!\nx\"\nx#\nx$\n$end\n";

class VcdTraceOutput : public ::testing::Test {
protected:
    VcdTraceOutput() {
        auto recording = std::make_unique<testing::RecordingParallelDriver>();
        port = &recording->port;
        trace = std::make_unique<VcdTrace>(
            std::move(recording), std::make_unique<std::ostream>(&dump),
            [this] {
                const std::uint64_t time = times.front();
                times.pop_front();
                return time;
            },
            "2026-12-22 12:00:00");
    }

    testing::RecordingPort* port;  // the registers under the traced driver, owned by the trace
    std::stringbuf dump;           // outlives the trace, to see what it left behind
    std::deque<std::uint64_t> times;
    std::unique_ptr<VcdTrace> trace;
};

TEST_F(VcdTraceOutput, DumpsOnlyChangesOfTheDeviceLinesWithIncreasingTicks) {
    times = {1000, 2000, 2099, 3000, 4000, 3500};
    port->statusScript = {0x7F, 0x7F, 0xFF};
    trace->claim({1, 0x378});                                  // tick 10: every line low, all known
    trace->drive({.reset = true});                             // tick 20: reset high
    trace->drive({.reset = true, .sck = true});                // tick 20 again: moved to 21 to show
    trace->drive({.reset = true, .sck = true});                // no change, no time read
    EXPECT_TRUE(trace->misoHigh());                            // tick 30: MISO high
    EXPECT_TRUE(trace->misoHigh());                            // unchanged
    EXPECT_FALSE(trace->misoHigh());                           // tick 40: MISO low
    trace->drive({.reset = true, .sck = true, .mosi = true});  // tick 35, still after 40
    const std::vector<std::uint8_t> passedOn{0, 4, 12, 12, 13};
    EXPECT_EQ(port->writesTo(0x378), passedOn);
    EXPECT_EQ(port->claimedBase, 0x378);
    trace.reset();

    EXPECT_EQ(dump.str(), std::string(header) +
                              "#10\n0!\n0\"\n0#\n"
                              "#20\n1!\n"
                              "#21\n1\"\n"
                              "#30\n1$\n"
                              "#40\n0$\n"
                              "#41\n1#\n");
}

TEST(VcdTraceFile, MadeByTheBackendFactoryAroundTheSimulatedBoard) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("pelorin_trace_test_" + std::to_string(::getpid()) + ".vcd");
    {
        testing::ScriptedClock clock;
        const Programmer programmer =
            testing::programmerFor({.portBackend = "sim", .traceFile = file.string()}, clock);
        programmer.port->claim({1, 0x378});
        LineDriver& lines = dynamic_cast<LineDriver&>(*programmer.port);
        lines.drive({.reset = true});
        lines.misoHigh();
    }
    std::ifstream written(file);
    std::stringstream text;
    text << written.rdbuf();
    std::filesystem::remove(file);
    EXPECT_EQ(text.str().rfind("$date\n", 0), 0u);
    EXPECT_NE(text.str().find("$enddefinitions $end\n#0\n$dumpvars\n"), std::string::npos);
    // The claim sets every line low, then reset goes high.
    EXPECT_NE(text.str().find("0!\n0\"\n0#\n#"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\n1!\n"), std::string::npos) << text.str();
}

TEST(VcdTraceFile, FileThatCannotBeCreatedIsRefusedBeforeTheScreenOpens) {
    testing::ScriptedClock clock;
    EXPECT_THROW(
        testing::programmerFor(
            {.portBackend = "sim", .traceFile = "/nonexistent-directory/trace.vcd"}, clock),
        Refusal);
}

}  // namespace
}  // namespace pelorin
