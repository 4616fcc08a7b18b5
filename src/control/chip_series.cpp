#include "control/chip_series.h"

#include "control/production_log.h"
#include "errors/refusal.h"
#include "image/image_checksum.h"
#include "image/serial_number.h"
#include "isp/device_refusal.h"
#include "isp/programming_run.h"
#include "util/cp437.h"
#include "util/hex_text.h"

namespace pelorin {
namespace {

std::string addressRange(const SerialNumberPlace& place) {
    return hexDigits(place.address, 4) + " bis " + hexDigits(place.address + place.length - 1, 4);
}

// Both are known once the file is loaded, before the first number is taken.
void refuseUnusablePlace(const DevicePart& part, const MemoryImage& image,
                         const SerialNumberPlace& place) {
    const std::string shown = "Seriennummer " + addressRange(place) + ": ";
    if (place.address + place.length > part.memorySize)
        throw Refusal({shown + "der " + std::string(part.shownName) + " hat Speicher bis " +
                           hexDigits(part.memorySize - 1, 4),
                       "eine Adresse bis " + hexDigits(part.memorySize - place.length, 4) +
                           " w\x84hlen (--serial-number=ADR,LEN)"});
    const std::vector<std::uint16_t> occupied = occupiedAddresses(image, place);
    if (occupied.empty()) return;
    std::string addresses;
    for (const std::uint16_t address : occupied)
        addresses += (addresses.empty() ? "" : " ") + hexDigits(address, 4);
    throw Refusal({shown + "die Datei hat dort Daten (" + addresses + ")",
                   "eine freie Stelle w\x84hlen (--serial-number=ADR,LEN)"});
}

std::string unitsText(const SerialNumberPlace& place) {
    if (place.format == SerialFormat::ascii)
        return std::to_string(place.length) + (place.length == 1 ? " Stelle" : " Stellen");
    return std::to_string(place.length) + (place.length == 1 ? " Byte" : " Bytes");
}

// How a chip ended, on the screen (German) and in the log.
struct ChipEnd {
    bool good = false;
    std::string shown;  // after "Baustein N fertig: "
    std::string logged;
};

ChipEnd chipEnd(const ProgrammingReport& report) {
    switch (report.outcome) {
        case ProgrammingOutcome::complete: return {true, "in Ordnung", "ok"};
        case ProgrammingOutcome::verifyFailed: {
            const std::string address = hexDigits(report.failedAddress.value_or(0), 4);
            return {false, "Fehler bei " + address, "failed at " + address};
        }
        case ProgrammingOutcome::lockNotSet:
            return {false, "Sperre nicht gesetzt", "failed: lock mode not set"};
        case ProgrammingOutcome::deviceRefused: break;
    }
    return {false, "nicht programmiert", "refused: " + report.refusal.value_or("")};
}

std::string signatureRead(const DevicePart& part, const DeviceEntry& entry) {
    const bool read = entry.outcome == EntryOutcome::ready ||
                      entry.outcome == EntryOutcome::wrongSignature ||
                      entry.outcome == EntryOutcome::lockContradicted;
    return part.signature && read ? signatureText(entry.signature) : "";
}

class ChipSeries {
public:
    ChipSeries(Console& console, const DeviceLink& device, ProductionRecord& record,
               const DevicePart& part, RunState& state,
               const std::function<void(const DevicePart&)>& partUncovered)
        : console_(console),
          device_(device),
          record_(record),
          part_(&part),
          state_(state),
          options_(state.options),
          partUncovered_(partUncovered) {}

    bool run() {
        if (options_.serialNumber)
            refuseUnusablePlace(*part_, state_.memoryImage, *options_.serialNumber);
        bool allGood = true;
        for (int chip = 1;; ++chip) {
            if (chip > 1) beginChip(chip);
            const std::optional<ChipEnd> end = programOneChip(chip);
            if (!end) return false;
            allGood = allGood && end->good;
            if (!options_.repeat || !askForNextChip()) return allGood;
        }
    }

private:
    // Every chip's course looks as the first one's: its rows from the top of a cleared work
    // area, where the heading says which chip it is.
    void beginChip(int chip) {
        console_.clearScreen();
        console_.printText("      Baustein " + std::to_string(chip) + " ");
    }

    // Nothing when no chip can follow: the number does not fit its place, or the record is
    // lost.
    std::optional<ChipEnd> programOneChip(int chip) {
        ChipRecord record;
        record.started = device_.clock.wallTime();
        record.part = part_->shownName;
        record.hexFileName = state_.hexFileName;
        if (options_.serialNumber && !stampNextNumber(chip, record)) return std::nullopt;
        const PartChoice choice = partUncovered_ ? PartChoice::bySignature : PartChoice::named;
        const ProgrammingReport report = programChip(console_, device_, *part_, state_, choice);
        // The chip runs its new program while the next is made ready.
        device_.link.releaseTarget();
        takePartOf(report);
        record.part = part_->shownName;
        record.crc = programmedCrc32(state_.memoryImage, part_->memorySize);
        const ChipEnd end = chipEnd(report);
        record.signature = signatureRead(*part_, report.entry);
        record.result = end.logged;
        record.seconds =
            device_.clock.wallTime().secondsSinceEpoch - record.started.secondsSinceEpoch;
        const std::optional<RecordLost> lost = keepRow(record);
        if (options_.repeat || record.serialNumber || lost)
            showChipLine("      Baustein " + std::to_string(chip) + " fertig: " + end.shown +
                         numberText(record.serialNumber));
        if (!lost) return end;
        // The row stays on the screen for the person at the station to copy.
        std::string row = cp437FromUtf8(logLine(record));
        row.resize(row.size() - 2);  // its CR LF
        endSeries({reasonLine("Zeile nicht gespeichert: ", *lost), "      " + row});
        return std::nullopt;
    }

    std::optional<RecordLost> keepRow(const ChipRecord& record) {
        try {
            record_.writeRow(record);
        } catch (const RecordLost& lost) {
            return lost;
        }
        return std::nullopt;
    }

    void takePartOf(const ProgrammingReport& report) {
        if (report.part == part_) return;
        part_ = report.part;
        partUncovered_(*part_);
    }

    // Takes the chip's number and stamps it into the image. One too large for the place is
    // left in the counter; the chip is refused, on the screen and in the log. A lost record
    // gives none: the chip is not touched.
    bool stampNextNumber(int chip, ChipRecord& record) {
        const SerialNumberPlace& place = *options_.serialNumber;
        SerialNumberTake take;
        try {
            take = record_.takeNumber(largestSerialNumber(place));
        } catch (const RecordLost& lost) {
            showChipLine("      Baustein " + std::to_string(chip) +
                         " nicht programmiert: keine Nummer");
            endSeries({reasonLine("", lost)});
            return false;
        }
        if (take.taken) {
            stampSerialNumber(state_.memoryImage, place, take.number);
            record.serialNumber = take.number;
            return true;
        }
        // A row of its own: a number of 20 digits would take the line past 80 columns.
        const std::string problem = "Nummer " + take.digits + " passt nicht in " + unitsText(place);
        showChipLine("      Baustein " + std::to_string(chip) + " nicht programmiert:");
        console_.printText("      " + problem);
        console_.endLine();
        record.result = "refused: " + problem;
        if (const std::optional<RecordLost> lost = keepRow(record))
            endSeries({reasonLine("Zeile nicht gespeichert: ", *lost)});
        return false;
    }

    static std::string numberText(const std::optional<std::uint64_t>& number) {
        return number ? " (Nummer " + std::to_string(*number) + ")" : "";
    }

    // After one empty line, or two when the last row was ended, as the closing question.
    void showChipLine(const std::string& line) {
        console_.endLine();
        console_.endLine();
        console_.printText(line);
        console_.endLine();
    }

    // The heading and the reason, cut to the screen's width.
    static std::string reasonLine(const std::string& heading, const RecordLost& lost) {
        constexpr std::size_t width = 80;
        const std::string line = "      " + heading + lost.reason();
        return line.size() <= width ? line : line.substr(0, width - 3) + "...";
    }

    void endSeries(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            console_.printText(line);
            console_.endLine();
        }
        console_.printText("      Serie beendet: ohne die Datenbank folgt kein Baustein mehr");
        console_.endLine();
    }

    bool askForNextChip() {
        return console_.askToGoOn(
                   "      N\x84"
                   "chsten Baustein programmieren (J/N, Enter = J)? ") == "J";
    }

    Console& console_;
    const DeviceLink& device_;
    ProductionRecord& record_;
    const DevicePart* part_;
    RunState& state_;
    const RunOptions& options_;
    const std::function<void(const DevicePart&)>& partUncovered_;
};

}  // namespace

bool programChips(Console& console, const DeviceLink& device, ProductionRecord& record,
                  const DevicePart& part, RunState& state,
                  const std::function<void(const DevicePart&)>& partUncovered) {
    return ChipSeries(console, device, record, part, state, partUncovered).run();
}

}  // namespace pelorin
