#pragma once

#include <linux/gpio.h>

#include <memory>
#include <string>
#include <vector>

namespace pelorin {

// The system calls of the GPIO backend, behind one small interface so that its requests and its
// refusals can be tried without a GPIO chip. The structures are the kernel's own (uAPI v2 of
// the GPIO character device); each call answers 0 or a descriptor, or -errno.
class GpioSystem {
public:
    virtual ~GpioSystem() = default;

    // The chip device files there are ("/dev/gpiochip0", ...), in the order of their numbers.
    virtual std::vector<std::string> chipPaths() = 0;

    // The group that owns a device file, empty when it can't be told.
    virtual std::string owningGroup(const std::string& path) = 0;

    virtual int open(const std::string& path) = 0;
    virtual int chipInfo(int chip, gpiochip_info& info) = 0;
    // The line whose offset info.offset gives.
    virtual int lineInfo(int chip, gpio_v2_line_info& info) = 0;
    // Fills request.fd with the descriptor of the requested lines.
    virtual int requestLines(int chip, gpio_v2_line_request& request) = 0;
    virtual int setValues(int lines, gpio_v2_line_values& values) = 0;
    virtual int getValues(int lines, gpio_v2_line_values& values) = 0;
    virtual void close(int descriptor) = 0;
};

std::unique_ptr<GpioSystem> systemGpio();

}  // namespace pelorin
