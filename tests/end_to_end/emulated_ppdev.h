#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "links/sim/at89s8252_device.h"
#include "links/sim/device_settings.h"
#include "links/sim/sim_board.h"

namespace pelorin::testing {

// What the port does wrong on purpose.
struct PpdevFaults {
    // The printer driver lp holds the port: ppdev takes PPEXCL (it only notes the wish) and
    // refuses PPCLAIM with ENXIO, as it cannot register a device for exclusive use.
    bool heldByPrinterDriver = false;
    // The ioctls, counted from 1, that fail with EIO and do nothing: one of them (a port that
    // answers again afterwards), or all from the first on (a port that vanished). 0: none.
    long firstFailingCall = 0;
    long lastFailingCall = std::numeric_limits<long>::max();
};

// What the port saw, for a test to look at afterwards.
struct PpdevRecord {
    long calls = 0;                  // every ioctl, also refused ones
    long registerWrites = 0;         // PPWDATA and PPWCONTROL carried out
    long refusedUnclaimed = 0;       // register accesses refused because the port was not claimed
    std::vector<int> dataAtRelease;  // the data register at each PPRELEASE carried out
    int closedWhileClaimed = 0;      // the kernel then releases the port itself
};

// One open of the device file: ppdev keeps the claim and the wish for exclusive use per open.
struct PpdevOpenFile {
    bool exclusive = false;
    bool registered = false;  // registered with the parport layer at the first PPCLAIM, kept
    bool claimed = false;
};

// The answer to an ioctl: 0 or -errno, and for a request that reads a register its value.
struct PpdevAnswer {
    int result = 0;
    std::uint8_t value = 0;
};

// A parallel port as the kernel's ppdev driver shows it, LPT1 at 0x378 with the simulated
// board on it: the data and control latches, the status register with BUSY (bit 7) inverted,
// and the 8 KB flash device behind the board. Any register access needs the port claimed
// first; PPEXCL counts only before the first PPCLAIM registers the device.
class EmulatedPpdev {
public:
    // The board's device keeps the time of now.
    EmulatedPpdev(const DeviceSettings& settings, const FlashMemory& memory, PpdevFaults faults,
                  NanosecondClock now = steadyNanoseconds);

    // An open of the device file, named by a handle for the calls that follow.
    std::uint64_t open();
    // The request with what the caller hands in (a byte, or an int for PPDATADIR).
    PpdevAnswer control(std::uint64_t handle, unsigned long request,
                        std::span<const std::uint8_t> input);
    void close(std::uint64_t handle);
    // The port vanishes now: every ioctl from the next one on fails with EIO.
    void vanish() {
        faults_.firstFailingCall = record_.calls + 1;
        faults_.lastFailingCall = std::numeric_limits<long>::max();
    }
    std::size_t openFiles() const { return openFiles_.size(); }

    const PpdevRecord& record() const { return record_; }
    const FlashMemory& memory() const { return device_->memory(); }
    // The data register as the board on the port sees it.
    std::uint8_t dataRegister() const { return data_; }

private:
    PpdevAnswer claim(PpdevOpenFile& file);
    PpdevAnswer registerAccess(unsigned long request, std::span<const std::uint8_t> input);

    PpdevFaults faults_;
    PpdevRecord record_;
    std::map<std::uint64_t, PpdevOpenFile> openFiles_;
    std::uint64_t nextHandle_ = 1;
    const At89s8252Device* device_ = nullptr;
    SimBoard board_;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
};

}  // namespace pelorin::testing
