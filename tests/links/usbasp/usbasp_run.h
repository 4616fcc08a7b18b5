#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "fakes/memory_files.h"
#include "fakes/recording_shell.h"
#include "isp/device_parts.h"
#include "links/sim/device_settings.h"
#include "links/usbasp/model_usb_bus.h"
#include "links/usbasp/usbasp_model.h"
#include "run/run_options.h"

namespace pelorin::testing {

// A USBasp model holding a simulated part, on a modelled bus at Bus 001 Device 004.
struct UsbaspBench {
    explicit UsbaspBench(SimulatedPart part, UsbaspModelOptions options = {},
                         FlashMemory memory = erasedFlash(), ModelBusOptions busOptions = {},
                         DeviceSettings device = {});

    UsbaspModel model;
    ModelUsbBus bus;
};

// What a run through the program sequence left: its status, the last screen and every line the
// run kept.
struct UsbaspRun {
    int status = -1;
    std::vector<std::string> screen;
    std::vector<std::string> keptLines;

    // The screen's rows joined by newlines, for a look at what it says.
    std::string text() const;
};

struct UsbaspRunSetup {
    RunOptions options{};
    std::string keys = "jn";           // erase J, the closing question N
    std::string hexFile{};             // PROG.HEX; empty: examples/blinker.hex (as31)
    const DevicePart* part = nullptr;  // PELORIN_DEVICE; nothing: found by its signature
    std::optional<std::uint32_t> crystalHz{};
    std::string selection{};  // PELORIN_USB
};

// Intel HEX of every one of the 8 KB, none FF (so each is written): the byte at A is A x 7 + 3, FE
// where that is FF.
std::string fullImageHex();

// The whole program sequence on the usbasp backend over the bench's bus, timed by the real
// clock (the part's write and erase times pass in real time), with the other parts of the
// machine faked.
UsbaspRun runOnUsbasp(ModelUsbBus& bus, const UsbaspRunSetup& setup = {},
                      MemoryFiles* files = nullptr);

}  // namespace pelorin::testing
