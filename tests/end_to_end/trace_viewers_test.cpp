#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "end_to_end/program_run.h"
#include "end_to_end/shell_tool.h"

namespace pelorin {
namespace {

using testing::CommandOutput;
using testing::RunDirectory;
using testing::runPiped;
using testing::runTool;
using testing::toolInstalled;

// The time of the dump's last change: the viewers' sample count when they read it all.
std::string lastTimeOf(const std::string& dump) {
    const std::size_t stamp = dump.rfind("\n#");
    return dump.substr(stamp + 2, dump.find('\n', stamp + 2) - stamp - 2);
}

class TraceOfARun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto run = runPiped(directory, {"blinker"}, "jn", {{"PELORIN_TRACE", "trace.vcd"}});
        ASSERT_EQ(run.status, 0) << run.output << run.errors;
        dump = directory.read("trace.vcd");
    }

    RunDirectory directory;
    std::string dump;
};

// sigrok-cli 0.7 and PulseView 0.4 share libsigrok's VCD input, which stops at the first
// multi-bit value: read to the end, its sample count is the time of the last change.
TEST_F(TraceOfARun, SigrokReadsEverySampleAtTenMegahertz) {
    if (!toolInstalled("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
    const CommandOutput shown = runTool(directory, "sigrok-cli -i trace.vcd -I vcd --show");
    ASSERT_EQ(shown.status, 0) << shown.text;
    EXPECT_NE(shown.text.find("Samplerate: 10000000\n"), std::string::npos) << shown.text;
    for (const char* line : {"- reset: logic", "- sck: logic", "- mosi: logic", "- miso: logic"})
        EXPECT_NE(shown.text.find(line), std::string::npos) << shown.text;
    EXPECT_NE(shown.text.find("Logic sample count: " + lastTimeOf(dump) + "\n"), std::string::npos)
        << shown.text;
}

// The bytes a decoder finds on one line, in order, from sigrok-cli's "spi-1: XX" lines.
std::string decodedBytes(const std::string& annotations) {
    std::string bytes;
    std::istringstream lines(annotations);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("spi-1: ")) bytes += line.substr(7) + " ";
    return bytes;
}

// The options doc/trace.md gives: MISO as the part answered (69h to Programming Enable, then its
// signature), MOSI as it was sent. The decoder's default phase took MISO one bit late.
TEST(TraceOfAnAt89s52Run, SigrokDecodesBothLinesWithTheReadmesOptions) {
    if (!toolInstalled("sigrok-cli")) GTEST_SKIP() << "sigrok-cli is not installed";
    RunDirectory directory;
    const auto run = runPiped(directory, {"blinker"}, "jn",
                              {{"PELORIN_TRACE", "trace.vcd"}, {"PELORIN_DEVICE", "at89s52"}});
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    const std::string decoder =
        "sigrok-cli -i trace.vcd -I vcd -P "
        "spi:clk=sck:mosi=mosi:miso=miso:cs=reset:cs_polarity=active-high:cpha=1 -A spi=";
    const CommandOutput sent = runTool(directory, decoder + "mosi-data");
    ASSERT_EQ(sent.status, 0) << sent.text;
    const CommandOutput answered = runTool(directory, decoder + "miso-data");
    ASSERT_EQ(answered.status, 0) << answered.text;
    EXPECT_TRUE(decodedBytes(sent.text).starts_with("AC 53 00 00 ")) << sent.text;
    // Programming Enable, then the lock bits' frame and the three signature reads.
    EXPECT_TRUE(decodedBytes(answered.text).starts_with("00 00 00 69 ")) << answered.text;
    EXPECT_NE(decodedBytes(answered.text).find("1E 00 00 00 52 00 00 00 06 "), std::string::npos)
        << decodedBytes(answered.text);
}

// GTKWave's own converter reads the dump whole and gives back its signals and last time.
TEST_F(TraceOfARun, GtkwaveReadsTheSignalsToTheLastChange) {
    if (!toolInstalled("vcd2fst") || !toolInstalled("fst2vcd"))
        GTEST_SKIP() << "GTKWave's vcd2fst and fst2vcd are not installed";
    const CommandOutput converted = runTool(directory, "vcd2fst trace.vcd trace.fst");
    ASSERT_EQ(converted.status, 0) << converted.text;
    const CommandOutput back = runTool(directory, "fst2vcd trace.fst");
    ASSERT_EQ(back.status, 0) << back.text;
    for (const char* name : {"reset", "sck", "mosi", "miso"})
        EXPECT_TRUE(std::regex_search(
            back.text, std::regex(std::string("\\$var wire 1 . ") + name + " \\$end")))
            << name;
    EXPECT_NE(back.text.find("\n#" + lastTimeOf(dump) + "\n"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
