// PELORIN_GPIO and the GPIO backend's claim against chips whose every answer comes from the
// input: labels, line names, groups and consumers of any bytes and length, used lines, refused
// opens, chip information and requests. The setting is taken or refused with three lines; the
// claim gets the lines or refuses with lines of at most 74 columns and no control characters;
// the release leaves no descriptor open.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "errors/refusal.h"
#include "links/gpio/fake_gpio_system.h"
#include "links/gpio/gpio_line_driver.h"
#include "links/gpio/gpio_selection.h"

namespace {

using namespace pelorin;
using testing::FakeGpioChip;
using testing::FakeGpioSystem;

constexpr int errorNumbers[] = {0, EACCES, EPERM, ENOENT, EIO, EINVAL, EBUSY, ENOTTY};

int errorNumber(FuzzedDataProvider& provider) {
    return provider.PickValueInArray(errorNumbers);
}

FakeGpioChip chipFrom(FuzzedDataProvider& provider, int number) {
    FakeGpioChip chip = testing::fakeChip("gpiochip" + std::to_string(number),
                                          provider.ConsumeRandomLengthString(40),
                                          provider.ConsumeIntegralInRange<int>(0, 64));
    chip.openError = provider.ConsumeBool() ? errorNumber(provider) : 0;
    chip.chipInfoError = provider.ConsumeBool() ? errorNumber(provider) : 0;
    chip.group = provider.ConsumeRandomLengthString(40);
    const int changedLines = provider.ConsumeIntegralInRange<int>(0, 4);
    for (int change = 0; change < changedLines && !chip.lines.empty(); ++change) {
        auto& line =
            chip.lines[provider.ConsumeIntegralInRange<std::size_t>(0, chip.lines.size() - 1)];
        line.name = provider.ConsumeRandomLengthString(40);
        line.consumer = provider.ConsumeRandomLengthString(40);
        line.used = provider.ConsumeBool();
    }
    return chip;
}

void checkShown(const Refusal& refusal) {
    for (const std::string& line : refusal.lines()) {
        if (line.size() > 74) std::abort();
        for (const char character : line)
            if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    GpioSelection selection;
    try {
        selection = parseGpioSelection(provider.ConsumeRandomLengthString(80));
    } catch (const Refusal& refusal) {
        // What is wrong, and an example of the expected form with its explanation.
        if (refusal.lines().size() != 3) std::abort();
        return 0;
    }
    auto system = std::make_unique<FakeGpioSystem>();
    const int chipCount = provider.ConsumeIntegralInRange<int>(0, 3);
    for (int number = 0; number < chipCount; ++number)
        system->chips.push_back(chipFrom(provider, number));
    system->requestError = provider.ConsumeBool() ? errorNumber(provider) : 0;
    system->biasError = provider.ConsumeBool() ? EOPNOTSUPP : 0;
    FakeGpioSystem& fake = *system;

    GpioLineDriver port(std::move(system), selection);
    try {
        port.claim({});
        port.drive({.reset = true, .sck = true, .mosi = true});
        port.misoHigh();
    } catch (const Refusal& refusal) {
        checkShown(refusal);
    }
    port.release();
    if (!fake.openDescriptors.empty()) std::abort();
    return 0;
}
