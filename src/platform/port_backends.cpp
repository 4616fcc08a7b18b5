#include "platform/port_backends.h"

namespace pelorin {
namespace {

// Until the real backends exist: a board with LPT1 at 0x378 whose status line reads idle.
class IdlePort : public ParallelPort {
public:
    std::uint8_t readBiosByte(std::uint32_t address) override {
        return address == 0x408 ? 0x78 : address == 0x409 ? 0x03 : 0;
    }
    void claim(int, std::uint16_t) override {}
    void writeByte(std::uint16_t, std::uint8_t) override {}
    std::uint8_t readByte(std::uint16_t) override { return 0x7F; }
};

}  // namespace

std::unique_ptr<ParallelPort> makeParallelPort(const std::string&) {
    return std::make_unique<IdlePort>();
}

}  // namespace pelorin
