#pragma once

#include <cstdint>

#include "links/parallel/parallel_port.h"

namespace pelorin {

// The registers by x86 port I/O, as on DOS, and the BIOS data area read from /dev/mem. Needs
// root (ioperm asks for CAP_SYS_RAWIO) and a kernel that is not locked down.
class DirectPort : public ParallelPort {
public:
    DirectPort() = default;
    ~DirectPort() override;
    DirectPort(const DirectPort&) = delete;
    DirectPort& operator=(const DirectPort&) = delete;

    std::uint8_t readBiosByte(std::uint32_t physicalAddress) override;
    void claim(int lptNumber, std::uint16_t baseAddress) override;
    void writeByte(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t readByte(std::uint16_t address) override;

private:
    std::uint16_t base_ = 0;
    bool claimed_ = false;
};

}  // namespace pelorin
