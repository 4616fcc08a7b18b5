#include "isp/programming_run.h"

#include "console/value_text.h"
#include "isp/device_commands.h"

namespace pelorin {
namespace {

constexpr int bytesPerRow = 32;

constexpr const char* programmingErrorLine = "      ****   Programmierfehler!   ****";

// A progress row: the address of its first byte, then the verified bytes' digits. A row ends
// after 32 bytes or at the first absent address; rows are not aligned to multiples of 32.
class ProgressRows {
public:
    explicit ProgressRows(Console& console) : console_(console) {}

    void beginIfClosed(std::uint16_t address) {
        if (open_) return;
        printFormatted(console_, " \\  \\ ", hexText(address));
        open_ = true;
    }

    // Two upper-case hex digits, with nothing between one byte and the next.
    void showVerified(std::uint8_t value) {
        const std::string digits = hexText(value);
        console_.printText(digits.size() < 2 ? "0" + digits : digits);
        if (++bytes_ >= bytesPerRow) endIfOpen();
    }

    // The failure ends the row, open or not, and stands on a line of its own.
    void showNotVerified() {
        console_.endLine();
        console_.printText(programmingErrorLine);
        console_.endLine();
    }

    void endIfOpen() {
        if (open_) console_.endLine();
        open_ = false;
        bytes_ = 0;
    }

private:
    Console& console_;
    bool open_ = false;
    int bytes_ = 0;  // shown in the open row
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
    for (std::uint16_t address = 0; address < MemoryImage::cellCount; ++address) {
        if (!state.memoryImage.present[address]) {
            rows.endIfOpen();
            continue;
        }
        rows.beginIfClosed(address);
        const std::uint8_t value = state.memoryImage.value[address];
        if (writeVerifyByte(link, address, value) == VerifyOutcome::notVerified) {
            rows.showNotVerified();
            return ProgrammingOutcome::verifyFailed;
        }
        rows.showVerified(value);
    }
    // A row still open here is ended by the closing stage's first line end.
    return ProgrammingOutcome::complete;
}

}  // namespace pelorin
