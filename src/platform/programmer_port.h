#pragma once

#include <cstdint>
#include <string>

namespace pelorin {

// How the setup stage chooses a programmer's port and what row 3 says of it: one per row of
// the backend table.
enum class PortCourse {
    // LPT1 or LPT2 (the command line, Pelorin.par or the question), at the base address the
    // machine records for it; row 3 shows the number and the address.
    lptAtRecordedAddress,
    // The same course at the PC's usual addresses, for a bench that has no BIOS to ask (the
    // simulated board): the run goes as on the parallel port.
    lptAtUsualAddress,
    // No LPT number and no question: row 3 shows the port as the programmer names it.
    ownName,
};

// Where the setup stage found the port; both 0 for a port that names itself.
struct PortPlace {
    int lptNumber = 0;
    std::uint16_t baseAddress = 0;
};

// A programmer's port as the stages see it: claimed once, released at the end.
class ProgrammerPort {
public:
    virtual ~ProgrammerPort() = default;

    // The base address the machine records for LPT lptNumber, 0 when it knows no such port.
    // Asked only of a port on the course lptAtRecordedAddress.
    virtual std::uint16_t recordedBaseAddress(int /*lptNumber*/) { return 0; }

    // Makes the port usable and sets every line to the device low, so the target runs its own
    // program. A port that can't be used raises a Refusal (errors/refusal.h, built by
    // portRefusal) before anything is driven.
    virtual void claim(const PortPlace& place) = 0;

    // What row 3 shows of a claimed port on the course ownName, before "Zeitbasis:".
    virtual std::string shownName() const { return {}; }

    // The device is released: what the port keeps beyond the run (a trace, a simulated
    // device's memory) is written out. Called by the closing stage and once more at the end of
    // every run; only the first call writes. Raises std::runtime_error when that could not be
    // done whole, so the run does not end as if all were well.
    virtual void release() {}
};

}  // namespace pelorin
