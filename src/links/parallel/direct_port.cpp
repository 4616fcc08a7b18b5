#include "links/parallel/direct_port.h"

#include <fcntl.h>
#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/port_refusal.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

// Data, status and control register.
constexpr unsigned long registerCount = 3;

std::string errnoText(int errorNumber) {
    return "(errno " + std::to_string(errorNumber) + ")";
}

constexpr const char* orPpdev = "oder PELORIN_PORT=ppdev (der Standard).";

// What keeps the BIOS data area from being read: root is the remedy only where root is missing.
std::vector<std::string> memoryRefusal(int openError, int readError) {
    if (openError == ENOENT)
        return {"Die Ger\x84tedatei /dev/mem fehlt (sie liest den BIOS-Datenbereich).",
                "Abhilfe: als root mknod -m 640 /dev/mem c 1 1,", orPpdev};
    const int errorNumber = openError != 0 ? openError : readError;
    if (::geteuid() != 0)
        return {
            "Der BIOS-Datenbereich in /dev/mem ist nicht lesbar " + errnoText(errorNumber) + ".",
            std::string("Abhilfe: als root starten, ") + orPpdev};
    return {"/dev/mem verweigert auch root das Lesen " + errnoText(errorNumber) + ":",
            "der Kernel ist gesperrt (lockdown) oder sperrt /dev/mem (STRICT_DEVMEM).",
            std::string("Abhilfe: ") + orPpdev};
}

}  // namespace

DirectPort::~DirectPort() {
    if (claimed_) ioperm(base_, registerCount, 0);
}

std::uint8_t DirectPort::readBiosByte(std::uint32_t physicalAddress) {
    const int memory = ::open("/dev/mem", O_RDONLY | O_CLOEXEC);
    const int openError = memory < 0 ? errno : 0;
    std::uint8_t value = 0;
    const bool read = memory >= 0 && ::pread(memory, &value, 1, physicalAddress) == 1;
    const int readError = errno;
    if (memory >= 0) ::close(memory);
    if (!read) throw portRefusal(memoryRefusal(openError, readError));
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
