#include "links/usbasp/usbasp_model.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "links/usbasp/usbasp_descriptors.h"

namespace pelorin::testing {
namespace {

// V-USB's standard requests (usbdrv.c, usbDriverSetup).
constexpr std::uint8_t getStatus = 0;
constexpr std::uint8_t setAddress = 5;
constexpr std::uint8_t getDescriptor = 6;
constexpr std::uint8_t getConfiguration = 8;
constexpr std::uint8_t setConfiguration = 9;
constexpr std::uint8_t getInterface = 10;

constexpr int descriptorDevice = 1;
constexpr int descriptorConfiguration = 2;
constexpr int descriptorString = 3;
constexpr int descriptorHid = 0x21;
constexpr int descriptorHidReport = 0x22;
constexpr int descriptorBos = 0x0F;

// The vendor requests of usbasp.h.
constexpr std::uint8_t connectRequest = 1;
constexpr std::uint8_t disconnectRequest = 2;
constexpr std::uint8_t transmitRequest = 3;
constexpr std::uint8_t readFlashRequest = 4;
constexpr std::uint8_t enableProgRequest = 5;
constexpr std::uint8_t writeFlashRequest = 6;
constexpr std::uint8_t readEepromRequest = 7;
constexpr std::uint8_t writeEepromRequest = 8;
constexpr std::uint8_t setIspSckRequest = 10;
constexpr std::uint8_t getCapabilitiesRequest = 127;

// The SCK codes of usbasp.h: 0 AUTO (1.5 MHz), 1 to 7 software SPI, 8 to 13 the SPI unit.
constexpr int sckAuto = 0;
constexpr int sck1500kHz = 12;
constexpr int firstHardwareSck = 8;
constexpr int fastestSck = 13;

// clock.h: clockWait counts 320 us; the USBasp's crystal is 12 MHz.
constexpr std::uint64_t clockTickNs = 320'000;
// Between two ispTransmit calls the CPU takes about a microsecond.
constexpr std::uint64_t betweenBytesNs = 1'000;

// SPI unit, code 13 down to 8: fosc / 4, 8, 16, 32, 64, 128; a phase is half the period,
// rounded up. Software SPI (isp.c, ispSetSCKOption): 3 << (7 - code) ticks of timer 0 (fosc /
// 64, 5.33 us) for each phase: 16 us at code 7 (32 kHz) to 1.02 ms at code 1 (500 Hz).
std::uint64_t sckPhaseNsOf(int code) {
    if (code >= firstHardwareSck) {
        const std::uint64_t divisor = std::uint64_t{4} << (fastestSck - code);
        return (divisor * 1000 + 23) / 24;
    }
    const std::uint64_t ticks = std::uint64_t{3} << (7 - code);
    return (ticks * 64 * 1000 + 11) / 12;
}

}  // namespace

struct UsbaspModel::Answer {
    UsbaspFate fate = UsbaspFate::answered;
    std::vector<std::uint8_t> data{};
};

UsbaspModel::UsbaspModel(std::unique_ptr<FlashTargetDevice> part, UsbaspModelOptions options)
    : part_(std::move(part)), options_(std::move(options)) {}

std::uint16_t UsbaspModel::vendorId() const {
    const std::vector<std::uint8_t> device = deviceDescriptor(options_.firmware);
    return static_cast<std::uint16_t>(device[8] | device[9] << 8);
}

std::uint16_t UsbaspModel::productId() const {
    const std::vector<std::uint8_t> device = deviceDescriptor(options_.firmware);
    return static_cast<std::uint16_t>(device[10] | device[11] << 8);
}

std::uint16_t UsbaspModel::release() const {
    const std::vector<std::uint8_t> device = deviceDescriptor(options_.firmware);
    return static_cast<std::uint16_t>(device[12] | device[13] << 8);
}

UsbaspReply UsbaspModel::request(const UsbControlSetup& setup,
                                 std::span<const std::uint8_t> outData, std::uint64_t startNs) {
    (void)outData;  // no OUT request the model takes carries data it keeps
    nowNs_ = std::max(nowNs_, startNs);
    Answer answer;
    if (!plugged_) {
        answer.fate = UsbaspFate::gone;
    } else if (hung_) {
        answer.fate = UsbaspFate::hangs;
    } else {
        if (options_.onRequest) options_.onRequest(setup);
        const int type = setup.requestType >> 5 & 3;
        if (type == 0) answer = standardRequest(setup);
        // dioannidis answers vendor requests only to the device; the older releases look at
        // bRequest alone. Class requests (HID, the UART bridge) carry nothing for the ISP.
        else if (type == 2 && (options_.firmware != UsbaspFirmware::dioannidis111 ||
                               (setup.requestType & 0x1F) == 0))
            answer = vendorRequest(setup);
    }
    if (answer.fate == UsbaspFate::resets) powerOn();
    if (answer.fate == UsbaspFate::hangs) hung_ = true;
    if (answer.data.size() > setup.length) answer.data.resize(setup.length);
    lastFate_ = answer.fate;
    return {answer.fate, std::move(answer.data), nowNs_};
}

std::optional<std::vector<std::uint8_t>> UsbaspModel::control(
    const UsbControlSetup& setup, std::span<const std::uint8_t> outData) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto startNs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
    UsbaspReply reply = request(setup, outData, startNs);
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(reply.doneAtNs - startNs));
    if (reply.fate != UsbaspFate::answered) return std::nullopt;
    return std::move(reply.data);
}

// V-USB answers every standard request it does not know with no data; it never stalls.
UsbaspModel::Answer UsbaspModel::standardRequest(const UsbControlSetup& setup) {
    switch (setup.request) {
        case getStatus: return {.data = {0x00, 0x00}};  // bus powered, no remote wake-up
        case getDescriptor: return descriptor(setup);
        case getConfiguration: return {.data = {configuration_}};
        case setConfiguration: configuration_ = static_cast<std::uint8_t>(setup.value); return {};
        case getInterface: return {.data = {0x00}};
        case setAddress:  // V-USB takes the address after the status stage
        default: return {};
    }
}

UsbaspModel::Answer UsbaspModel::descriptor(const UsbControlSetup& setup) const {
    const int type = setup.value >> 8;
    const int index = setup.value & 0xFF;
    const UsbaspFirmware firmware = options_.firmware;
    std::optional<std::vector<std::uint8_t>> bytes;
    switch (type) {
        case descriptorDevice: bytes = deviceDescriptor(firmware); break;
        case descriptorConfiguration: bytes = configurationDescriptor(firmware); break;
        case descriptorString:
            bytes = stringDescriptor(firmware, index, options_.serialNumber);
            break;
        case descriptorHid: {
            // V-USB sends the 9 bytes at offset 18 of the configuration, where its own default
            // layout has the HID descriptor; in dioannidis's layout that is interface 1. The
            // kernel reads the HID descriptors out of the configuration instead.
            const std::vector<std::uint8_t> configuration = configurationDescriptor(firmware);
            if (configuration.size() >= 27)
                bytes.emplace(configuration.begin() + 18, configuration.begin() + 27);
            break;
        }
        case descriptorHidReport: bytes = hidReportDescriptor(firmware); break;
        case descriptorBos: bytes = bosDescriptor(firmware); break;
        default: break;
    }
    return {.data = bytes.value_or(std::vector<std::uint8_t>{})};
}

UsbaspModel::Answer UsbaspModel::vendorRequest(const UsbControlSetup& setup) {
    vendorRequests_.push_back(setup.request);
    switch (setup.request) {
        case connectRequest: connect(); return {};
        case disconnectRequest: disconnect(); return {};
        case transmitRequest: return transmit(setup);
        case enableProgRequest: return enableProgramming();
        case readFlashRequest:
        case writeFlashRequest:
        case readEepromRequest:
        case writeEepromRequest:
            // AVR instructions on word addresses: counted so that a test sees they never come.
            ++avrBlockRequests_;
            if (!transmitSet_) return {.fate = UsbaspFate::resets};
            return {};
        case setIspSckRequest: storedSck_ = setup.value & 0xFF; return {.data = {0x00}};
        case getCapabilitiesRequest:
            // dioannidis 1.11: TPI (01h), serial number writable (20h), HID UART (80h); byte 1
            // the USBasp's crystal, 0 for 12 MHz. The 2011 release knows TPI only.
            if (options_.firmware == UsbaspFirmware::dioannidis111)
                return {.data = {0xA1, 0x00, 0x00, 0x00}};
            if (options_.firmware == UsbaspFirmware::fischl2011)
                return {.data = {0x01, 0x00, 0x00, 0x00}};
            return {};
        default: return {};
    }
}

// The four bytes of wValue and wIndex, low bytes first, out through ispTransmit; the bytes
// shifted in come back.
UsbaspModel::Answer UsbaspModel::transmit(const UsbControlSetup& setup) {
    if (!transmitSet_) return {.fate = UsbaspFate::resets};
    // ispTransmit_hw waits for SPIF, which an SPI unit that is off never sets.
    if (hardwareSpi_ && !spiEnabled_) return {.fate = UsbaspFate::hangs};
    const std::uint8_t sent[4] = {
        static_cast<std::uint8_t>(setup.value), static_cast<std::uint8_t>(setup.value >> 8),
        static_cast<std::uint8_t>(setup.index), static_cast<std::uint8_t>(setup.index >> 8)};
    Answer answer;
    for (std::uint8_t byte : sent) answer.data.push_back(shiftByte(byte));
    return answer;
}

UsbaspModel::Answer UsbaspModel::enableProgramming() {
    if (!transmitSet_) return {.fate = UsbaspFate::resets};
    if (options_.firmware != UsbaspFirmware::dioannidis111) {
        // The old loop: 32 tries of AC 53 00 00 wanting 53h in byte 3, each failure followed
        // by a pulse on RST, which an AT89 part would need held high.
        for (int tryNumber = 0; tryNumber < 32; ++tryNumber) {
            if (probeAvr()) return {.data = {0x00}};
        }
        return {.data = {0x01}};
    }
    if (storedSck_ == sckAuto) storedSck_ = sck1500kHz;
    while (storedSck_ >= 1) {
        if (hardwareSpi_) spiEnabled_ = true;
        for (int tryNumber = 0; tryNumber < 3; ++tryNumber)
            if (probeAvr() || probeAt89()) return {.data = {0x00}};
        spiEnabled_ = false;
        --storedSck_;
        useSckCode(storedSck_);
    }
    return {.data = {0x01}};
}

// RST high for 320 us, low, 20 ms, then Programming Enable: an AVR echoes 53h in byte 3.
bool UsbaspModel::probeAvr() {
    drive({.reset = true});
    wait(clockTickNs);
    drive({.reset = false});
    wait(62 * clockTickNs);
    shiftByte(0xAC);
    shiftByte(0x53);
    const std::uint8_t echo = shiftByte(0x00);
    shiftByte(0x00);
    return echo == 0x53;
}

// RST high and left so, 1.6 ms, then Programming Enable: an AT89S51/52 answers 69h in byte 4.
bool UsbaspModel::probeAt89() {
    drive({.reset = true});
    wait(5 * clockTickNs);
    shiftByte(0xAC);
    shiftByte(0x53);
    shiftByte(0x00);
    return shiftByte(0x00) == 0x69;
}

// ispSetSCKOption with the stored code, then ispConnect: SCK, MOSI and RST outputs (low), a
// 320 us pulse on RST. Only the 2011 release switches the SPI unit on here.
void UsbaspModel::connect() {
    transmitSet_ = true;
    useSckCode(storedSck_);
    driving_ = true;
    drive({.reset = true});
    wait(clockTickNs);
    drive({.reset = false});
    spiEnabled_ = options_.firmware != UsbaspFirmware::dioannidis111 && hardwareSpi_;
}

// Every pin an input and the SPI unit off: the target's own reset pull-down holds RST low.
void UsbaspModel::disconnect() {
    drive(linesLow);
    driving_ = false;
    spiEnabled_ = false;
}

void UsbaspModel::powerOn() {
    ++resets_;
    drive(linesLow);
    transmitSet_ = hardwareSpi_ = spiEnabled_ = driving_ = false;
    storedSck_ = sckInUse_ = 0;
    sckPhaseNs_ = 0;
    configuration_ = 0;
}

// ispSetSCKOption: AUTO is 1.5 MHz; a code above 13 is 1.5 MHz too (the switch's default).
void UsbaspModel::useSckCode(int code) {
    if (code == sckAuto || code > fastestSck) code = sck1500kHz;
    sckInUse_ = code;
    hardwareSpi_ = code >= firstHardwareSck;
    sckPhaseNs_ = sckPhaseNsOf(code);
}

// SPI mode 0, most significant bit first: MOSI set while SCK is low, MISO taken as SCK rises.
std::uint8_t UsbaspModel::shiftByte(std::uint8_t sent) {
    std::uint8_t received = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const bool mosi = (sent >> bit & 1) != 0;
        drive({.reset = lines_.reset, .sck = false, .mosi = mosi});
        wait(sckPhaseNs_);
        drive({.reset = lines_.reset, .sck = true, .mosi = mosi});
        received = static_cast<std::uint8_t>(received << 1 | (part_->misoHigh(nowNs_) ? 1 : 0));
        wait(sckPhaseNs_);
        drive({.reset = lines_.reset, .sck = false, .mosi = mosi});
    }
    wait(betweenBytesNs);
    return received;
}

void UsbaspModel::drive(IspLines lines) {
    lines_ = lines;
    part_->driveLines(lines, nowNs_);
}

}  // namespace pelorin::testing
