#include "links/parallel/direct_port.h"

#include <fcntl.h>
#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/port_refusal.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

// Data, status and control register.
constexpr unsigned long registerCount = 3;

std::string errnoText(int errorNumber) {
    return "(errno " + std::to_string(errorNumber) + ")";
}

}  // namespace

DirectPort::~DirectPort() {
    if (claimed_) ioperm(base_, registerCount, 0);
}

std::uint8_t DirectPort::readBiosByte(std::uint32_t physicalAddress) {
    const int memory = ::open("/dev/mem", O_RDONLY | O_CLOEXEC);
    std::uint8_t value = 0;
    const bool read = memory >= 0 && ::pread(memory, &value, 1, physicalAddress) == 1;
    const int errorNumber = errno;
    if (memory >= 0) ::close(memory);
    if (!read)
        throw portRefusal(
            {"Der BIOS-Datenbereich in /dev/mem ist nicht lesbar " + errnoText(errorNumber) + ".",
             "Abhilfe: als root starten, oder PELORIN_PORT=ppdev (der Standard)."});
    return value;
}

void DirectPort::claim(int lptNumber, std::uint16_t baseAddress) {
    if (ioperm(baseAddress, registerCount, 1) != 0) {
        const int errorNumber = errno;
        const std::string range =
            hexText(baseAddress) + "h bis " + hexText(baseAddress + registerCount - 1) + "h";
        throw portRefusal({"LPT" + std::to_string(lptNumber) + ": Portzugriff auf " + range +
                               " verweigert " + errnoText(errorNumber) + ".",
                           "Er braucht root-Rechte und ist bei gesperrtem Kernel (lockdown) "
                           "verboten.",
                           "Abhilfe: PELORIN_PORT=ppdev (der Standard) verwenden."});
    }
    base_ = baseAddress;
    claimed_ = true;
}

// Without the permission that claim() obtains, an in or out instruction would kill the program.
void DirectPort::writeByte(std::uint16_t address, std::uint8_t value) {
    if (claimed_) outb(value, address);
}

std::uint8_t DirectPort::readByte(std::uint16_t address) {
    return claimed_ ? inb(address) : 0xFF;
}

}  // namespace pelorin
