#include "image/hex_image.h"

#include "image/hex_lines.h"
#include "image/intel_hex.h"

namespace pelorin {
namespace {

// Places the data of each record at base + load address + its place in the record. The base
// is wide enough that no address wraps: a byte meant for 0x10000 never lands at 0.
class ImageBuilder {
public:
    explicit ImageBuilder(int cellCount) : image_(cellCount) {}

    void add(const HexRecord& record) {
        switch (record.type) {
            case RecordType::data: store(record); break;
            case RecordType::extendedSegmentAddress: base_ = addressRecordValue(record) << 4; break;
            case RecordType::extendedLinearAddress: base_ = addressRecordValue(record) << 16; break;
            case RecordType::endOfFile: endOfFileSeen_ = true; break;
            case RecordType::startSegmentAddress:
            case RecordType::startLinearAddress: break;
        }
    }

    const MemoryImage& image() const { return image_; }
    bool holdsData() const { return holdsData_; }
    bool endOfFileSeen() const { return endOfFileSeen_; }

private:
    static std::uint64_t addressRecordValue(const HexRecord& record) {
        return std::uint64_t{record.data[0]} * 256 + record.data[1];
    }

    void store(const HexRecord& record) {
        std::uint64_t address = base_ + record.loadAddress;
        for (std::uint8_t byte : record.data) {
            if (address >= static_cast<std::uint64_t>(image_.cellCount()))
                throw HexFileRefused(record.lineNumber, HexFault::outsideMemory);
            image_.store(static_cast<std::uint16_t>(address), byte);
            holdsData_ = true;
            ++address;
        }
    }

    MemoryImage image_;
    std::uint64_t base_ = 0;
    bool holdsData_ = false;
    bool endOfFileSeen_ = false;
};

}  // namespace

MemoryImage readHexImage(InputFile& file, int cellCount) {
    HexLineReader lines(file);
    ImageBuilder builder(cellCount);
    while (const std::optional<TextLine> line = lines.nextLine()) {
        if (line->holdsNonText) throw HexFileRefused(line->number, HexFault::notText);
        if (const std::optional<HexRecord> record = parseRecordLine(*line)) builder.add(*record);
    }
    // Lines without ":" are skipped as comments, so a file of another kind (S-records, a C
    // source) would load as nothing; and a copy cut short loses its end-of-file record first.
    if (!builder.holdsData()) throw HexFileRefused(HexFault::noDataRecord);
    if (!builder.endOfFileSeen()) throw HexFileRefused(HexFault::missingEndOfFile);
    return builder.image();
}

}  // namespace pelorin
