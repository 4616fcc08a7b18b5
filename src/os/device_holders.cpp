#include "os/device_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// The kernel's pseudo-terminal numbers: the master multiplexer (/dev/ptmx, /dev/pts/ptmx) is
// device 5:2; the slaves /dev/pts/N have majors 136 to 143, N = (major - 136) x 256 + minor.
constexpr unsigned ptmxMajor = 5;
constexpr unsigned ptmxMinor = 2;
constexpr unsigned firstSlaveMajor = 136;
constexpr unsigned lastSlaveMajor = 143;
constexpr unsigned slavesPerMajor = 256;

std::optional<dev_t> characterDevice(const fs::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
    return status.st_rdev;
}

std::optional<unsigned> slaveIndex(dev_t device) {
    const unsigned deviceMajor = major(device);
    if (deviceMajor < firstSlaveMajor || deviceMajor > lastSlaveMajor) return std::nullopt;
    return (deviceMajor - firstSlaveMajor) * slavesPerMajor + minor(device);
}

// A master's descriptor names its slave in its fdinfo: "tty-index:\tN".
std::optional<unsigned> masterIndex(const fs::path& fdinfo) {
    constexpr std::string_view label = "tty-index:";
    std::ifstream lines(fdinfo);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with(label)) continue;
        const std::size_t digits = line.find_first_not_of(" \t", label.size());
        unsigned index = 0;
        if (digits == std::string::npos ||
            std::from_chars(line.data() + digits, line.data() + line.size(), index).ec !=
                std::errc())
            return std::nullopt;
        return index;
    }
    return std::nullopt;
}

// A process may end, or close a descriptor, while its entries are read: what is gone is passed
// over.
void forEachEntry(const fs::path& directory, const std::function<void(const fs::path&)>& visit) {
    std::error_code error;
    for (fs::directory_iterator entry(directory, error);
         !error && entry != fs::directory_iterator(); entry.increment(error))
        visit(entry->path());
}

struct HeldDescriptors {
    bool device = false;
    bool master = false;  // of the pseudo-terminal whose slave the device is
};

HeldDescriptors descriptorsOf(const fs::path& process, dev_t device,
                              std::optional<unsigned> slave) {
    HeldDescriptors held;
    forEachEntry(process / "fd", [&](const fs::path& descriptor) {
        const std::optional<dev_t> opened = characterDevice(descriptor);
        if (opened == device) held.device = true;
        if (slave && opened == makedev(ptmxMajor, ptmxMinor) &&
            masterIndex(process / "fdinfo" / descriptor.filename()) == slave)
            held.master = true;
    });
    return held;
}

std::optional<pid_t> processNumber(const fs::path& entry) {
    const std::string name = entry.filename().string();
    pid_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return number;
}

std::string commandOf(const fs::path& process) {
    std::ifstream file(process / "comm");
    std::string command;
    std::getline(file, command);
    return command;
}

}  // namespace

std::vector<DeviceHolder> otherHoldersOf(const std::string& devicePath) {
    std::vector<DeviceHolder> holders;
    const std::optional<dev_t> device = characterDevice(devicePath);
    if (!device) return holders;
    const std::optional<unsigned> slave = slaveIndex(*device);
    forEachEntry("/proc", [&](const fs::path& entry) {
        const std::optional<pid_t> process = processNumber(entry);
        if (!process || *process == getpid()) return;
        const HeldDescriptors held = descriptorsOf(entry, *device, slave);
        if (held.device && !held.master) holders.push_back({*process, commandOf(entry)});
    });
    return holders;
}

}  // namespace pelorin
