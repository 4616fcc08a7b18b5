/*
 * Runs the whole program sequence against a modelled USB bus and hands back what it left behind.
 * The bench puts a simulated part into a USBasp model and plugs that into the bus; runOnUsbasp
 * then builds a programmer and a link over this bus, fakes the rest of the machine and copies
 * status, screen and kept lines out before those fakes go out of scope. The bench outlives the
 * run, so a test can run on it repeatedly and question the model afterwards.
 */
#include "links/usbasp/usbasp_run.h"

#include <cstdio>

#include "control/program_sequence.h"
#include "fakes/file_bytes.h"
#include "links/sim/simulated_device.h"
#include "links/usbasp/usbasp_link.h"
#include "os/real_time_clock.h"

namespace pelorin::testing {
namespace {

// The bus stays the test's: the programmer is handed a door to it.
class BorrowedBus : public UsbBus {
public:
    explicit BorrowedBus(UsbBus& bus) : bus_(bus) {}
    std::vector<UsbDeviceEntry> devices() override { return bus_.devices(); }
    std::unique_ptr<UsbDevice> open(const UsbDeviceEntry& entry) override {
        return bus_.open(entry);
    }

private:
    // Not owned, so it has to outlive the programmer that holds this wrapper.
    UsbBus& bus_;
};

std::unique_ptr<FlashTargetDevice> partHolding(SimulatedPart part, DeviceSettings device,
                                               const FlashMemory& memory) {
    // The part argument wins over whatever part the settings carried.
    device.part = part;
    return makeSimulatedPart(device, memory);
}

}  // namespace

UsbaspBench::UsbaspBench(SimulatedPart part, UsbaspModelOptions options, FlashMemory memory,
                         ModelBusOptions busOptions, DeviceSettings device)
    : model(partHolding(part, device, memory), std::move(options)), bus(busOptions) {
    bus.attach(model, 1, 4);
}

std::string fullImageHex() {
    constexpr int recordBytes = 16;
    std::string text;
    char digits[4];
    for (int address = 0; address < flashSize; address += recordBytes) {
        std::vector<std::uint8_t> record{recordBytes, static_cast<std::uint8_t>(address >> 8),
                                         static_cast<std::uint8_t>(address), 0x00};
        for (int offset = 0; offset < recordBytes; ++offset) {
            // At address 36 the formula gives 36 x 7 + 3 = 255, which becomes FE.
            const int value = ((address + offset) * 7 + 3) & 0xFF;
            record.push_back(static_cast<std::uint8_t>(value == 0xFF ? 0xFE : value));
        }
        // The checksum makes the record's bytes add up to 0 modulo 256: the end record, whose one
        // nonzero byte is 01, gets FF.
        int sum = 0;
        for (std::uint8_t byte : record) sum += byte;
        record.push_back(static_cast<std::uint8_t>(-sum));
        text += ':';
        for (std::uint8_t byte : record) {
            std::snprintf(digits, sizeof digits, "%02X", byte);
            text += digits;
        }
        text += "\r\n";
    }
    return text + ":00000001FF\r\n";
}

std::string UsbaspRun::text() const {
    std::string joined;
    for (const std::string& row : screen) joined += row + "\n";
    return joined;
}

UsbaspRun runOnUsbasp(ModelUsbBus& bus, const UsbaspRunSetup& setup, MemoryFiles* files) {
    MemoryFiles ownFiles;
    MemoryFiles& usedFiles = files ? *files : ownFiles;
    // try_emplace leaves a PROG.HEX that the caller has already put into its files as it is.
    usedFiles.files.try_emplace("PROG.HEX", setup.hexFile.empty()
                                                ? sourceFileBytes("examples/blinker.hex")
                                                : setup.hexFile);
    UsbaspProgrammer programmer(std::make_unique<BorrowedBus>(bus), setup.selection);
    UsbaspLink link(programmer);
    RealTimeClock clock;
    HeadlessDisplay display;
    ScriptedKeyboard keyboard;
    keyboard.type(setup.keys);
    RecordingShell shell;
    Platform platform{PortCourse::ownName, programmer, link,  clock, display, keyboard,
                      usedFiles,           shell,      "prog"};
    UsbaspRun run;
    // Without a named part the default one goes in, and the false at the end tells the sequence
    // that it was not chosen.
    run.status =
        runProgramSequence(platform, setup.options, setup.part ? *setup.part : defaultDevicePart(),
                           setup.crystalHz, setup.part != nullptr);
    programmer.release();
    run.screen = screenText(display.last);
    run.keptLines = display.keptLines;
    return run;
}

}  // namespace pelorin::testing
