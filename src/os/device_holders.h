#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pelorin {

// A process that has a device open, as the kernel shows it under /proc.
struct DeviceHolder {
    pid_t processId;
    std::string command;  // its name as /proc/PID/comm gives it
};

// The other processes that have the character device open: each with a descriptor on the same
// device number, save this process and, for a pseudo-terminal, those holding its master, which
// are the line's other end (the program that stands in for the device often keeps the slave
// open too). Only the processes whose descriptors this user may see are found; nothing for a
// path that is no character device.
std::vector<DeviceHolder> otherHoldersOf(const std::string& devicePath);

}  // namespace pelorin
