#include "links/parallel/parallel_line_driver.h"

#include <utility>

namespace pelorin {
namespace {

// Where the firmware records the base I/O address of LPT1 and LPT2: a little-endian word each.
constexpr std::uint32_t lpt1BiosWord = 0x408;
constexpr std::uint32_t lpt2BiosWord = 0x40A;

constexpr std::uint16_t statusOffset = 1;
constexpr std::uint16_t controlOffset = 2;

}  // namespace

ParallelLineDriver::ParallelLineDriver(std::unique_ptr<ParallelPort> port, IspWiring wiring)
    : port_(std::move(port)), wiring_(wiring) {}

// Formed in 16 bits without a range check: a high byte of 0x80 or more is still the address.
std::uint16_t ParallelLineDriver::recordedBaseAddress(int lptNumber) {
    const std::uint32_t word = lptNumber == 1 ? lpt1BiosWord : lpt2BiosWord;
    return static_cast<std::uint16_t>(port_->readBiosByte(word) +
                                      256 * port_->readBiosByte(word + 1));
}

void ParallelLineDriver::claim(const PortPlace& place) {
    port_->claim(place.lptNumber, place.baseAddress);
    base_ = place.baseAddress;
    port_->writeByte(base_, 0);
    port_->writeByte(static_cast<std::uint16_t>(base_ + statusOffset), 0);
    port_->writeByte(static_cast<std::uint16_t>(base_ + controlOffset), 0);
}

void ParallelLineDriver::drive(IspLines lines) {
    port_->writeByte(base_, wiring_.dataRegister(lines));
}

bool ParallelLineDriver::misoHigh() {
    return wiring_.misoHigh(port_->readByte(static_cast<std::uint16_t>(base_ + statusOffset)));
}

}  // namespace pelorin
