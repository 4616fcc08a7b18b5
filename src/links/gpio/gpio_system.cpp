#include "links/gpio/gpio_system.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <utility>

#include "util/whole_number.h"

namespace pelorin {
namespace {

constexpr std::string_view chipPrefix = "gpiochip";

// The N of "gpiochipN", or -1 for any other name.
long chipNumber(std::string_view name) {
    if (!name.starts_with(chipPrefix)) return -1;
    return wholeNumber<long>(name.substr(chipPrefix.size())).value_or(-1);
}

int control(int descriptor, unsigned long request, void* argument) {
    return ::ioctl(descriptor, request, argument) == 0 ? 0 : -errno;
}

class SystemGpio : public GpioSystem {
public:
    std::vector<std::string> chipPaths() override {
        std::vector<std::pair<long, std::string>> chips;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
            const std::string name = entry.path().filename().string();
            if (const long number = chipNumber(name); number >= 0)
                chips.emplace_back(number, entry.path().string());
        }
        std::sort(chips.begin(), chips.end());
        std::vector<std::string> paths;
        for (auto& chip : chips) paths.push_back(std::move(chip.second));
        return paths;
    }

    std::string owningGroup(const std::string& path) override {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return "";
        std::vector<char> buffer(4096);
        struct group entry {};
        struct group* found = nullptr;
        ::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found);
        return found ? found->gr_name : std::to_string(status.st_gid);
    }

    int open(const std::string& path) override {
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return descriptor >= 0 ? descriptor : -errno;
    }
    int chipInfo(int chip, gpiochip_info& info) override {
        return control(chip, GPIO_GET_CHIPINFO_IOCTL, &info);
    }
    int lineInfo(int chip, gpio_v2_line_info& info) override {
        return control(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info);
    }
    int requestLines(int chip, gpio_v2_line_request& request) override {
        return control(chip, GPIO_V2_GET_LINE_IOCTL, &request);
    }
    int setValues(int lines, gpio_v2_line_values& values) override {
        return control(lines, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
    }
    int getValues(int lines, gpio_v2_line_values& values) override {
        return control(lines, GPIO_V2_LINE_GET_VALUES_IOCTL, &values);
    }
    void close(int descriptor) override { ::close(descriptor); }
};

}  // namespace

std::unique_ptr<GpioSystem> systemGpio() {
    return std::make_unique<SystemGpio>();
}

}  // namespace pelorin
