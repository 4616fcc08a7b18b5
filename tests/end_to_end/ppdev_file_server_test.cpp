#include "end_to_end/ppdev_file_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

#include "end_to_end/child_process.h"

namespace pelorin {
namespace {

using testing::PpdevFaults;
using testing::PpdevFileServer;

// One ioctl on the served file through the kernel and what it should come back with.
struct Step {
    unsigned long request;
    int argument;     // the byte written, or PPDATADIR's int
    int errorNumber;  // 0: success
    int value = -1;   // the byte read, where it is known
};

struct SemanticsCase {
    const char* name;
    PpdevFaults faults;
    std::vector<Step> steps;
};

void PrintTo(const SemanticsCase& given, std::ostream* out) {
    *out << given.name;
}

// A request ppdev does not know.
constexpr unsigned long unknownRequest = _IO(PP_IOCTL, 0x7F);

class ServedPpdevFile : public ::testing::TestWithParam<SemanticsCase> {};

// The kernel hands each request over with its argument's size and direction, and what the
// server answers is what ppdev would: the tests of the program through this file stand on it.
// What the file answered to each step, or why it could not be opened (-errno in count).
struct Answers {
    struct Answer {
        int errorNumber;
        int value;
    };
    int count = 0;
    std::array<Answer, 16> answers{};
};

Answers answersTo(const std::filesystem::path& servedFile, const std::vector<Step>& steps) {
    Answers got;
    const int file = ::open(servedFile.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) return {-errno};
    for (const Step& step : steps) {
        unsigned char byte = static_cast<unsigned char>(step.argument);
        int word = step.argument;
        void* argument = _IOC_SIZE(step.request) == sizeof word ? static_cast<void*>(&word)
                                                                : static_cast<void*>(&byte);
        const int result = ::ioctl(file, step.request, argument);
        got.answers[got.count++] = {result == 0 ? 0 : errno, byte};
    }
    ::close(file);
    return got;
}

TEST_P(ServedPpdevFile, AnswersEachIoctlAsThePpdevDriverDoes) {
    const std::vector<Step>& steps = GetParam().steps;
    ASSERT_LE(steps.size(), Answers{}.answers.size());
    PpdevFileServer server(FlashMemory{}, GetParam().faults);
    if (!server.failure().empty()) GTEST_SKIP() << "ppdev through FUSE: " << server.failure();
    const std::optional<Answers> got =
        testing::inChild<Answers>([&] { return answersTo(server.file(), steps); });
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->count, static_cast<int>(steps.size())) << std::strerror(-got->count);
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const std::string shown = "request " + std::to_string(steps[index].request & 0xFF);
        EXPECT_EQ(got->answers[index].errorNumber, steps[index].errorNumber) << shown;
        if (steps[index].value >= 0) {
            EXPECT_EQ(got->answers[index].value, steps[index].value) << shown;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ppdev, ServedPpdevFile,
    ::testing::Values(
        SemanticsCase{"registersOnlyWhileClaimed",
                      {},
                      {{PPWDATA, 4, EINVAL},
                       {PPRSTATUS, 0, EINVAL},
                       {PPWCONTROL, 0, EINVAL},
                       {PPDATADIR, 0, EINVAL},
                       {PPRELEASE, 0, EINVAL},
                       {PPCLAIM, 0, 0},
                       {PPCLAIM, 0, EINVAL},
                       {PPDATADIR, 0, 0},
                       {PPWDATA, 13, 0},
                       {PPRDATA, 0, 0, 13},
                       {PPWCONTROL, 5, 0},
                       {PPRCONTROL, 0, 0, 5},
                       {unknownRequest, 0, ENOTTY},
                       {PPRELEASE, 0, 0},
                       {PPRDATA, 0, EINVAL}}},
        SemanticsCase{
            "exclusiveOnlyBeforeTheFirstClaim",
            {},
            {{PPCLAIM, 0, 0}, {PPEXCL, 0, EINVAL}, {PPRELEASE, 0, 0}, {PPEXCL, 0, EINVAL}}},
        SemanticsCase{
            "exclusiveAskedBeforeStaysSo",
            {},
            {{PPEXCL, 0, 0}, {PPCLAIM, 0, 0}, {PPEXCL, 0, 0}, {PPRELEASE, 0, 0}, {PPCLAIM, 0, 0}}},
        SemanticsCase{"printerDriverRefusesTheExclusiveClaim",
                      {.heldByPrinterDriver = true},
                      {{PPEXCL, 0, 0}, {PPCLAIM, 0, ENXIO}, {PPWDATA, 0, EINVAL}}},
        SemanticsCase{"printerDriverSharesThePort",
                      {.heldByPrinterDriver = true},
                      {{PPCLAIM, 0, 0}, {PPWDATA, 0, 0}}},
        SemanticsCase{"failingCallsDoNothing",
                      {.firstFailingCall = 3, .lastFailingCall = 4},
                      {{PPCLAIM, 0, 0},
                       {PPWDATA, 9, 0},
                       {PPWDATA, 1, EIO},
                       {PPRELEASE, 0, EIO},
                       {PPRDATA, 0, 0, 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin
