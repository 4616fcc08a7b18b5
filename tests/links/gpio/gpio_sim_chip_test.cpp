#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "end_to_end/private_mount.h"
#include "links/gpio/gpio_line_driver.h"
#include "links/gpio/gpio_target_run.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

const fs::path simulatorGroups = "/sys/kernel/config/gpio-sim";

std::string fileText(const fs::path& path) {
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    return text;
}

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream file(path);
    file << text << '\n';
    file.close();
    return static_cast<bool>(file);
}

// Why this machine can't make a simulated chip, or "" when it can. Loads the kernel's gpio-sim
// module where it is missing, and mounts configfs where it is not mounted, in a mount namespace
// of the test's own.
std::string simulatorMissing() {
    if (::geteuid() != 0) return "making a gpio-sim chip needs root";
    if (!fs::exists(simulatorGroups)) (void)std::system("modprobe gpio-sim >/dev/null 2>&1");
    if (!fs::exists(simulatorGroups) && testing::ownMountNamespaceFailure().empty())
        ::mount("configfs", "/sys/kernel/config", "configfs", 0, nullptr);
    return fs::exists(simulatorGroups) ? ""
                                       : "this kernel has no gpio-sim (CONFIG_GPIO_SIM) or "
                                         "configfs; nothing at /sys/kernel/config/gpio-sim";
}

// A chip of the kernel's GPIO simulator, made through configfs and taken away again: 32 lines,
// the four of the programming interface named as on a Raspberry Pi. Its sysfs attributes show
// each output's level and set the pull that an input reads.
class SimulatedChip {
public:
    SimulatedChip() : device_(simulatorGroups / ("pelorin-" + std::to_string(::getpid()))) {
        fs::create_directory(device_);
        fs::create_directory(bank());
        writeText(bank() / "num_lines", "32");
        writeText(bank() / "label", "pelorin-test");
        for (const int offset : {9, 10, 11, 25}) {
            fs::create_directory(bank() / line(offset));
            writeText(bank() / line(offset) / "name", "GPIO" + std::to_string(offset));
        }
        live_ = writeText(device_ / "live", "1");
        name_ = fileText(bank() / "chip_name");
        sysfs_ = fs::path("/sys/devices/platform") / fileText(device_ / "dev_name") / name_;
    }
    ~SimulatedChip() {
        if (live_) writeText(device_ / "live", "0");
        for (const int offset : {9, 10, 11, 25}) fs::remove(bank() / line(offset));
        fs::remove(bank());
        fs::remove(device_);
    }

    bool live() const { return live_ && !name_.empty(); }
    const std::string& name() const { return name_; }
    bool outputHigh(int offset) const {
        return fileText(sysfs_ / ("sim_gpio" + std::to_string(offset)) / "value") == "1";
    }
    void pull(int offset, bool high) const {
        writeText(sysfs_ / ("sim_gpio" + std::to_string(offset)) / "pull",
                  high ? "pull-up" : "pull-down");
    }

private:
    fs::path bank() const { return device_ / "gpio-bank0"; }
    static std::string line(int offset) { return "line" + std::to_string(offset); }

    fs::path device_;
    fs::path sysfs_;
    std::string name_;
    bool live_ = false;
};

// The real system calls, with the simulated device wired to the chip's sysfs side: after each
// write it sees the levels the kernel put on the outputs, before each read it pulls MISO.
class ObservedGpio : public GpioSystem {
public:
    ObservedGpio(const SimulatedChip& chip, testing::GpioTarget& target)
        : system_(systemGpio()), chip_(chip), target_(target) {}

    std::vector<std::string> chipPaths() override { return system_->chipPaths(); }
    std::string owningGroup(const std::string& path) override { return system_->owningGroup(path); }
    int open(const std::string& path) override { return system_->open(path); }
    int chipInfo(int chip, gpiochip_info& info) override { return system_->chipInfo(chip, info); }
    int lineInfo(int chip, gpio_v2_line_info& info) override {
        return system_->lineInfo(chip, info);
    }
    int requestLines(int chip, gpio_v2_line_request& request) override {
        return system_->requestLines(chip, request);
    }
    int setValues(int lines, gpio_v2_line_values& values) override {
        const int result = system_->setValues(lines, values);
        target_.drivePins(chip_.outputHigh(10), chip_.outputHigh(25), chip_.outputHigh(11));
        return result;
    }
    int getValues(int lines, gpio_v2_line_values& values) override {
        chip_.pull(9, target_.misoHigh());
        return system_->getValues(lines, values);
    }
    void close(int descriptor) override { system_->close(descriptor); }

private:
    std::unique_ptr<GpioSystem> system_;
    const SimulatedChip& chip_;
    testing::GpioTarget& target_;
};

TEST(GpioSimulatorChip, AToolchainsFileProgrammedThroughTheKernelLeavesEqualMemory) {
    if (const std::string missing = simulatorMissing(); !missing.empty()) GTEST_SKIP() << missing;
    SimulatedChip chip;
    ASSERT_TRUE(chip.live()) << "gpio-sim did not bring the chip up";
    testing::ScriptedClock clock;
    testing::GpioTarget target(clock);
    GpioSelection selection;
    selection.chip = chip.name();
    selection.lines[misoRole] = {std::nullopt, "GPIO9"};
    GpioLineDriver port(std::make_unique<ObservedGpio>(chip, target), selection);

    testing::programExampleThrough(port, clock, target);
}

TEST(GpioSimulatorChip, ALineHeldByAnotherRequestIsRefusedWithItsConsumer) {
    if (const std::string missing = simulatorMissing(); !missing.empty()) GTEST_SKIP() << missing;
    SimulatedChip chip;
    ASSERT_TRUE(chip.live()) << "gpio-sim did not bring the chip up";
    std::unique_ptr<GpioSystem> other = systemGpio();
    const int otherChip = other->open("/dev/" + chip.name());
    ASSERT_GE(otherChip, 0);
    gpio_v2_line_request held{};
    held.offsets[0] = 25;
    held.num_lines = 1;
    std::snprintf(held.consumer, sizeof held.consumer, "other-programmer");
    held.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    ASSERT_EQ(other->requestLines(otherChip, held), 0);

    GpioSelection selection;
    selection.chip = chip.name();
    GpioLineDriver port(systemGpio(), selection);
    std::vector<std::string> lines;
    try {
        port.claim({});
    } catch (const Refusal& refusal) {
        lines = refusal.lines();
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Leitung 25 (GPIO25) f\x81r reset auf " + chip.name() +
                            " ist belegt von \"other-programmer\".");
    other->close(held.fd);
    other->close(otherChip);
}

}  // namespace
}  // namespace pelorin
