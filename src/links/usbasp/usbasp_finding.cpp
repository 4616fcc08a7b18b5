/*
 * Picks the one USBasp a run will use, and offers the blocking control transfer that the search
 * needs. The IDs narrow the bus list first, then each candidate is opened and its strings are
 * read, since the IDs alone do not prove a USBasp. The selection is applied in two places: a bus
 * and device number before anything is opened, a serial number afterwards, because it is known
 * only from an open device. Exactly one survivor is returned still open; any other outcome ends in
 * a refusal.
 */
#include "links/usbasp/usbasp_finding.h"

#include <algorithm>

#include "links/usbasp/usbasp_protocol.h"
#include "links/usbasp/usbasp_refusals.h"
#include "os/stop_signals.h"
#include "util/whole_number.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

constexpr auto descriptorLimit = 1000ms;
// The longest a stop signal goes unnoticed during a stoppable wait.
constexpr auto waitSlice = 20ms;
constexpr std::uint16_t englishUs = 0x0409;

bool isUsbaspId(const UsbDeviceEntry& entry) {
    return entry.vendorId == usbasp::vendorId && entry.productId == usbasp::productId;
}

bool hasAtmelIds(const UsbDeviceEntry& entry) {
    return entry.vendorId == usbasp::atmelVendorId && entry.productId == usbasp::atmelProductId;
}

// A string descriptor's UTF-16LE text; what is not ASCII becomes "?".
std::string textOf(const std::vector<std::uint8_t>& descriptor) {
    std::string text;
    // Byte 0 is the descriptor's own length; the smaller of it and the bytes received bounds the
    // loop, so a short answer is not read past its end.
    const std::size_t length =
        std::min<std::size_t>(descriptor.size(), descriptor.empty() ? 0 : descriptor[0]);
    // Text starts after the length and type bytes. 06 03 41 00 E9 00 gives "A?": 0x41 is printable
    // ASCII, 0xE9 is not. A lone last byte is ignored.
    for (std::size_t at = 2; at + 1 < length; at += 2)
        text += descriptor[at + 1] == 0 && descriptor[at] >= 0x20 && descriptor[at] < 0x7F
                    ? static_cast<char>(descriptor[at])
                    : '?';
    return text;
}

struct DeviceStrings {
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
};

// The device descriptor's string indexes (14 to 16), each read in the first language.
DeviceStrings stringsOf(UsbDevice& device) {
    const std::vector<std::uint8_t> descriptor =
        transferNow(device, usbasp::deviceDescriptorRequest, descriptorLimit);
    // Index 16 is the last one read below, so 17 bytes are needed; with fewer, the empty strings
    // make the caller pass the device over.
    if (descriptor.size() < 17) return {};
    const std::vector<std::uint8_t> languages =
        transferNow(device, usbasp::stringDescriptorRequest(0, 0), descriptorLimit);
    // The language codes follow the two header bytes, low byte first: 09 04 gives 0x0409. A device
    // that lists none is asked in US English.
    const std::uint16_t language =
        languages.size() >= 4 ? static_cast<std::uint16_t>(languages[2] | languages[3] << 8)
                              : englishUs;
    const auto read = [&](std::uint8_t index) -> std::string {
        // Index 0 means the device has no such string; asking for it would return the language
        // list instead.
        if (index == 0) return {};
        return textOf(
            transferNow(device, usbasp::stringDescriptorRequest(index, language), descriptorLimit));
    };
    return {read(descriptor[14]), read(descriptor[15]), read(descriptor[16])};
}

// The device stays open while the others are looked at, so the chosen one need not be opened
// twice; dropping a candidate closes its device.
struct Candidate {
    UsbaspListing listing;
    std::unique_ptr<UsbDevice> device;
};

// Opens a 16c0:05dc, which obdev shares among many V-USB devices: only one whose strings are
// the USBasp's is kept.
std::optional<Candidate> openCandidate(UsbBus& bus, const UsbDeviceEntry& entry) {
    std::unique_ptr<UsbDevice> device;
    DeviceStrings strings;
    try {
        device = bus.open(entry);
        strings = stringsOf(*device);
    } catch (const UsbFailure& failure) {
        // Except for a device that is gone, a failure ends the whole search: without its strings
        // nobody can tell whether this was the USBasp meant.
        switch (failure.fault) {
            case UsbFault::noAccess: throw usbPermissionRefusal(entry);
            case UsbFault::timedOut: throw silentUsbaspRefusal(entry);
            case UsbFault::gone: return std::nullopt;  // unplugged meanwhile
            default: throw usbOpenRefusal(entry, failure);
        }
    }
    if (strings.manufacturer != usbasp::manufacturer || strings.product != usbasp::product)
        return std::nullopt;
    return Candidate{{entry, strings.serialNumber}, std::move(device)};
}

OpenedUsbasp opened(Candidate& candidate) {
    return {candidate.listing.entry, candidate.listing.serialNumber, std::move(candidate.device)};
}

std::vector<UsbaspListing> listingsOf(const std::vector<Candidate>& candidates) {
    std::vector<UsbaspListing> listings;
    for (const Candidate& candidate : candidates) listings.push_back(candidate.listing);
    return listings;
}

bool matches(const UsbDeviceEntry& entry, const std::optional<std::pair<int, int>>& place) {
    return place && entry.bus == place->first && entry.address == place->second;
}

}  // namespace

// Both numbers must fit 0 to 255. "001:004" gives 1 and 4, while "300:4" gives nothing and is then
// taken for a serial number.
std::optional<std::pair<int, int>> usbPlaceNamed(const std::string& selection) {
    const std::size_t colon = selection.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::optional<std::uint64_t> busNumber =
        wholeNumber<std::uint64_t>(selection.substr(0, colon));
    const std::optional<std::uint64_t> address =
        wholeNumber<std::uint64_t>(selection.substr(colon + 1));
    if (!busNumber || !address || *busNumber > 255 || *address > 255) return std::nullopt;
    return std::pair{static_cast<int>(*busNumber), static_cast<int>(*address)};
}

OpenedUsbasp findUsbasp(UsbBus& bus, const std::string& selection) {
    const std::vector<UsbDeviceEntry> devices = bus.devices();
    const std::optional<std::pair<int, int>> place = usbPlaceNamed(selection);
    std::vector<Candidate> candidates;
    std::optional<UsbDeviceEntry> oldOne;
    for (const UsbDeviceEntry& entry : devices) {
        // With a place given, other devices are not even opened, so one without permission
        // elsewhere on the bus does not get in the way.
        if (place && !matches(entry, place)) continue;
        if (hasAtmelIds(entry)) oldOne = entry;
        if (!isUsbaspId(entry)) continue;
        if (std::optional<Candidate> candidate = openCandidate(bus, entry))
            candidates.push_back(std::move(*candidate));
    }
    // A selection that is not a place is a serial number and must match exactly. The erased
    // candidates close their devices here, before the listing below opens them again.
    if (!selection.empty() && !place)
        std::erase_if(candidates, [&selection](const Candidate& candidate) {
            return candidate.listing.serialNumber != selection;
        });
    if (candidates.size() == 1) return opened(candidates.front());
    if (candidates.size() > 1) throw severalUsbaspsRefusal(listingsOf(candidates));
    // Comes before the selection's refusal, so a device with the old IDs is named even when the
    // selection was a serial number that matched nothing.
    if (oldOne) throw oldFirmwareRefusal(*oldOne);
    if (!selection.empty()) {
        // The refusal lists what there is to choose from.
        std::vector<UsbaspListing> found;
        // Goes through all devices again, because the first pass skipped those outside the chosen
        // place.
        for (const UsbDeviceEntry& entry : devices)
            if (isUsbaspId(entry))
                if (std::optional<Candidate> candidate = openCandidate(bus, entry))
                    found.push_back(candidate->listing);
        throw unknownSelectionRefusal(selection, found);
    }
    throw noUsbaspRefusal(devices);
}

std::vector<std::uint8_t> transferNow(UsbDevice& device, const UsbControlSetup& setup,
                                      std::chrono::milliseconds limit, bool stoppable) {
    // Nothing else may be in flight on the device, since awaitOldest would hand back that older
    // transfer's answer as this one's.
    device.submit(setup, {}, limit);
    std::vector<std::uint8_t> data;
    // The loop ends even without a stop signal: the transfer runs into its own limit and
    // awaitOldest raises timedOut. A stop leaves the transfer queued, for cancelAll or the
    // device's destructor to take back.
    while (!device.awaitOldest(waitSlice, data))
        if (stoppable) throwIfStopRequested();
    return data;
}

}  // namespace pelorin
