#include "end_to_end/emulated_ppdev.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <memory>

#include "links/parallel/isp_wiring.h"

namespace pelorin::testing {
namespace {

// The status inputs other than BUSY are left open by the board; they read high.
constexpr std::uint8_t openStatusInputs = static_cast<std::uint8_t>(~ispWiring.misoMask());

// The lines that a data register value sets, as the board is wired.
IspLines linesOf(std::uint8_t data) {
    return {.reset = (data & ispWiring.resetMask()) != 0,
            .sck = (data & ispWiring.sckMask()) != 0,
            .mosi = (data & ispWiring.mosiMask()) != 0};
}

}  // namespace

EmulatedPpdev::EmulatedPpdev(const DeviceSettings& settings, const FlashMemory& memory,
                             PpdevFaults faults, NanosecondClock now)
    : faults_(faults),
      board_(
          [this, settings, memory]() -> std::unique_ptr<TargetDevice> {
              auto device = std::make_unique<At89s8252Device>(settings, memory);
              device_ = device.get();
              return device;
          },
          std::move(now)) {
    // The board hangs on the port from the start: its memory is there before any run.
    board_.claim({});
}

std::uint64_t EmulatedPpdev::open() {
    openFiles_.emplace(nextHandle_, PpdevOpenFile{});
    return nextHandle_++;
}

PpdevAnswer EmulatedPpdev::control(std::uint64_t handle, unsigned long request,
                                   std::span<const std::uint8_t> input) {
    PpdevOpenFile& file = openFiles_.at(handle);
    const long call = ++record_.calls;
    if (faults_.firstFailingCall != 0 && call >= faults_.firstFailingCall &&
        call <= faults_.lastFailingCall)
        return {-EIO};
    if (request == PPEXCL) {
        if (!file.registered) {
            file.exclusive = true;
            return {};
        }
        // Too late once the device is registered; no error if it was asked for before.
        return {file.exclusive ? 0 : -EINVAL};
    }
    if (request == PPCLAIM) return claim(file);
    // ppdev checks the claim before it looks at any other request.
    if (!file.claimed) {
        ++record_.refusedUnclaimed;
        return {-EINVAL};
    }
    if (request == PPRELEASE) {
        record_.dataAtRelease.push_back(data_);
        file.claimed = false;
        return {};
    }
    return registerAccess(request, input);
}

PpdevAnswer EmulatedPpdev::claim(PpdevOpenFile& file) {
    if (file.claimed) return {-EINVAL};
    if (!file.registered) {
        // lp stays registered for the port while it is loaded, so no device gets it for itself
        // alone; shared, the claim would wait until lp is not printing.
        if (faults_.heldByPrinterDriver && file.exclusive) return {-ENXIO};
        file.registered = true;
    }
    file.claimed = true;
    return {};
}

PpdevAnswer EmulatedPpdev::registerAccess(unsigned long request,
                                          std::span<const std::uint8_t> input) {
    const auto write = [&](std::uint8_t& latch) -> PpdevAnswer {
        if (input.empty()) return {-EFAULT};
        ++record_.registerWrites;
        latch = input[0];
        return {};
    };
    switch (request) {
        case PPWDATA: {
            const PpdevAnswer answer = write(data_);
            if (answer.result == 0) board_.drive(linesOf(data_));
            return answer;
        }
        case PPWCONTROL: return write(control_);
        case PPRDATA: return {0, data_};
        // The register as the port shows it: the board's BUSY pin comes in inverted.
        case PPRSTATUS:
            return {0, static_cast<std::uint8_t>(openStatusInputs |
                                                 ispWiring.misoStatus(board_.misoHigh()))};
        case PPRCONTROL: return {0, control_};
        case PPDATADIR: return {};
        default: return {-ENOTTY};
    }
}

void EmulatedPpdev::close(std::uint64_t handle) {
    if (openFiles_.at(handle).claimed) ++record_.closedWhileClaimed;
    openFiles_.erase(handle);
}

}  // namespace pelorin::testing
