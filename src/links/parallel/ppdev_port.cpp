#include "links/parallel/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/port_refusal.h"

namespace pelorin {
namespace {

// Register offsets from the base address.
constexpr std::uint16_t dataOffset = 0;
constexpr std::uint16_t statusOffset = 1;
constexpr std::uint16_t controlOffset = 2;

// Where nothing answers, an ISA bus reads all ones.
constexpr std::uint8_t floatingBus = 0xFF;

class SystemDeviceFiles : public DeviceFiles {
public:
    std::string readText(const std::string& path) override {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    int openReadWrite(const std::string& path) override {
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return descriptor >= 0 ? descriptor : -errno;
    }
    int control(int descriptor, unsigned long request, void* argument) override {
        return ::ioctl(descriptor, request, argument) == 0 ? 0 : -errno;
    }
    void close(int descriptor) override { ::close(descriptor); }
};

std::string parportName(int lptNumber) {
    return "parport" + std::to_string(lptNumber - 1);
}

// The first number of base-addr ("888\t1912": the registers, then the ECP registers).
std::uint16_t procBaseAddress(DeviceFiles& files, int lptNumber) {
    const std::string text =
        files.readText("/proc/sys/dev/parport/" + parportName(lptNumber) + "/base-addr");
    return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
}

std::vector<std::string> accessCause(const std::string& path, int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return {"Die Ger\x84tedatei " + path + " fehlt.",
                    "Abhilfe: die Treiber laden:  sudo modprobe parport_pc ppdev"};
        case ENXIO:
        case ENODEV:
            return {"Zu " + path + " gibt es keinen Parallelport.",
                    "Abhilfe: sudo modprobe parport_pc, oder den anderen Port w\x84hlen."};
        case EACCES:
        case EPERM:
            return {"Keine Berechtigung f\x81r " + path + ".",
                    "Abhilfe: Mitglied der Gruppe lp werden (sudo usermod -aG lp BENUTZER)",
                    "und neu anmelden."};
        default:
            return {"Der Zugriff auf " + path + " scheitert (errno " + std::to_string(errorNumber) +
                    ")."};
    }
}

// The port is registered for this program alone: another program or the printer driver lp
// holding it is refused at once instead of waiting for ever in PPCLAIM.
std::vector<std::string> busyCause(const std::string& path) {
    return {path + " ist belegt: von einem anderen Programm oder dem",
            "Druckertreiber lp. Abhilfe: das Programm beenden bzw. lp entladen",
            "(sudo rmmod lp)."};
}

}  // namespace

std::unique_ptr<DeviceFiles> systemDeviceFiles() {
    return std::make_unique<SystemDeviceFiles>();
}

PpdevPort::PpdevPort(std::unique_ptr<DeviceFiles> files) : files_(std::move(files)) {}

// Whatever failed before, one try to set every line low, so that RST (a data bit, see
// ispWiring) does not leave the target held in reset; then the port is given back.
PpdevPort::~PpdevPort() {
    if (claimed_ && dataWritten_) {
        std::uint8_t allLow = 0;
        files_->control(descriptor_, PPWDATA, &allLow);
    }
    if (claimed_) files_->control(descriptor_, PPRELEASE, nullptr);
    if (descriptor_ >= 0) files_->close(descriptor_);
}

std::uint8_t PpdevPort::readBiosByte(std::uint32_t physicalAddress) {
    if (physicalAddress < 0x408 || physicalAddress > 0x40B) return 0;
    const int lptNumber = static_cast<int>(physicalAddress - 0x408) / 2 + 1;
    const std::uint16_t base = procBaseAddress(*files_, lptNumber);
    return static_cast<std::uint8_t>(physicalAddress % 2 == 0 ? base & 0xFF : base >> 8);
}

void PpdevPort::claim(int lptNumber, std::uint16_t baseAddress) {
    const std::string lpt = "LPT" + std::to_string(lptNumber);
    devicePath_ = "/dev/" + parportName(lptNumber);
    descriptor_ = files_->openReadWrite(devicePath_);
    if (descriptor_ < 0) {
        const int errorNumber = -descriptor_;
        descriptor_ = -1;
        refuse(lpt, accessCause(devicePath_, errorNumber));
    }
    claimOpenDevice(lpt);
    base_ = baseAddress;
}

void PpdevPort::claimOpenDevice(const std::string& lpt) {
    const int exclusive = files_->control(descriptor_, PPEXCL, nullptr);
    const int claimed = exclusive == 0 ? files_->control(descriptor_, PPCLAIM, nullptr) : exclusive;
    if (claimed == -ENXIO || claimed == -EBUSY) refuse(lpt, busyCause(devicePath_));
    if (claimed != 0) refuse(lpt, accessCause(devicePath_, -claimed));
    claimed_ = true;
    // Data lines driven by the port (a bidirectional port may have been left reading).
    int forward = 0;
    if (const int result = files_->control(descriptor_, PPDATADIR, &forward); result != 0)
        refuse(lpt, accessCause(devicePath_, -result));
}

void PpdevPort::refuse(const std::string& lpt, std::vector<std::string> cause) {
    std::vector<std::string> lines{lpt + " (" + devicePath_ + ") ist nicht nutzbar."};
    for (std::string& line : cause) lines.push_back(std::move(line));
    throw portRefusal(std::move(lines));
}

void PpdevPort::writeByte(std::uint16_t address, std::uint8_t value) {
    const auto offset = static_cast<std::uint16_t>(address - base_);
    dataWritten_ = dataWritten_ || offset == dataOffset;
    switch (offset) {
        case dataOffset: return transfer(PPWDATA, value);
        case controlOffset: return transfer(PPWCONTROL, value);
        default:
            // The status register has no latch to write; ppdev reaches nothing else.
            return;
    }
}

std::uint8_t PpdevPort::readByte(std::uint16_t address) {
    std::uint8_t value = floatingBus;
    switch (static_cast<std::uint16_t>(address - base_)) {
        case dataOffset: transfer(PPRDATA, value); break;
        case statusOffset:
            // The register as the hardware shows it: bit 7 is the BUSY pin inverted.
            transfer(PPRSTATUS, value);
            break;
        case controlOffset: transfer(PPRCONTROL, value); break;
        default: break;
    }
    return value;
}

void PpdevPort::transfer(unsigned long request, std::uint8_t& value) {
    if (!claimed_) return;
    if (const int result = files_->control(descriptor_, request, &value); result != 0)
        throw portRefusal({"Die Verbindung zu " + devicePath_ + " ist abgerissen (errno " +
                           std::to_string(-result) + ")."});
}

}  // namespace pelorin
