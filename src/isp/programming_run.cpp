#include "isp/programming_run.h"

#include "console/value_text.h"
#include "isp/device_commands.h"

namespace pelorin {
namespace {

constexpr int lastAddress = MemoryImage::cellCount - 1;
constexpr int bytesPerRow = 32;

// A progress row: the address of its first byte, then the verified bytes' digits. A row ends
// after 32 bytes or at the first absent address; rows are not aligned to multiples of 32.
class ProgressRows {
public:
    explicit ProgressRows(Console& console) : console_(console) {}

    void beginIfClosed(int address) {
        if (open_) return;
        printFormatted(console_, " \\  \\ ", hexText(static_cast<std::uint32_t>(address)));
        open_ = true;
    }

    void countByte() {
        if (++bytes_ >= bytesPerRow) endIfOpen();
    }

    void endIfOpen() {
        if (open_) console_.endLine();
        open_ = false;
        bytes_ = 0;
    }

private:
    Console& console_;
    bool open_ = false;
    int bytes_ = 0;
};

}  // namespace

ProgrammingOutcome programImage(Console& console, ParallelPort& port, Clock& clock,
                                const RunState& state) {
    // The cursor stands behind the loading stage's heading, so both share one line.
    console.printText("... programmieren");
    console.endLine();
    console.endLine();
    const SerialLink link{port, clock, state.portBase, state.statusPort, state.timeBase};
    enterProgrammingMode(link, state.eraseAnswer);

    ProgressRows rows(console);
    for (int address = 0; address <= lastAddress; ++address) {
        if (state.memoryImage.present[address] == 0) {
            rows.endIfOpen();
            continue;
        }
        rows.beginIfClosed(address);
        const auto deviceAddress = static_cast<std::int16_t>(address);
        if (!writeVerifyByte(console, link, deviceAddress, state.memoryImage.value[address]))
            return ProgrammingOutcome::verifyFailed;
        rows.countByte();
    }
    // A row still open here is ended by the closing stage's first line end.
    return ProgrammingOutcome::complete;
}

}  // namespace pelorin
