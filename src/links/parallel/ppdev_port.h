#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "links/parallel/parallel_port.h"

namespace pelorin {

// The few system calls that the ppdev backend makes, behind one small interface so that its
// mapping and its refusals can be tried without a parallel port.
class DeviceFiles {
public:
    virtual ~DeviceFiles() = default;

    // The text of a small file such as a /proc entry; empty when it can't be read.
    virtual std::string readText(const std::string& path) = 0;

    // A descriptor open for reading and writing, or -errno.
    virtual int openReadWrite(const std::string& path) = 0;

    // An ioctl: 0, or -errno.
    virtual int control(int descriptor, unsigned long request, void* argument) = 0;

    virtual void close(int descriptor) = 0;
};

std::unique_ptr<DeviceFiles> systemDeviceFiles();

// LPT1 and LPT2 as /dev/parport0 and /dev/parport1 through the kernel's ppdev driver, which
// needs neither root nor port I/O instructions. The base addresses come from
// /proc/sys/dev/parport/parportN/base-addr, where the kernel reports what it found.
class PpdevPort : public ParallelPort {
public:
    explicit PpdevPort(std::unique_ptr<DeviceFiles> files);
    ~PpdevPort() override;
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    std::uint8_t readBiosByte(std::uint32_t physicalAddress) override;
    void claim(int lptNumber, std::uint16_t baseAddress) override;
    void writeByte(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t readByte(std::uint16_t address) override;

private:
    void claimOpenDevice(const std::string& lpt);
    [[noreturn]] void refuse(const std::string& lpt, std::vector<std::string> cause);
    void transfer(unsigned long request, std::uint8_t& value);

    std::unique_ptr<DeviceFiles> files_;
    std::string devicePath_;
    int descriptor_ = -1;
    bool claimed_ = false;
    bool dataWritten_ = false;  // the lines may stand otherwise than the port found them
    std::uint16_t base_ = 0;
};

}  // namespace pelorin
