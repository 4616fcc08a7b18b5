// Fields of every kind read from any text file until its end: each read gives a value or
// error 6 (number too large for its kind) and moves on, and the file's end gives error 62.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "console/text_file.h"
#include "errors/numbered_error.h"
#include "image/hex_fixtures.h"

namespace {

using namespace pelorin;

enum class FieldKind : std::uint8_t { text, integer16, integer32 };

// Reads one field; false once the file has ended.
bool readOneField(TextReader& reader, FieldKind kind) {
    try {
        switch (kind) {
            case FieldKind::text: reader.readField<std::string>(); break;
            case FieldKind::integer16: reader.readField<std::int16_t>(); break;
            case FieldKind::integer32: reader.readField<std::int32_t>(); break;
        }
    } catch (const NumberedError& error) {
        if (error.number() == ErrorNumber::inputPastEnd) return false;
        if (error.number() != ErrorNumber::overflow || kind == FieldKind::text) std::abort();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t chunkSize = provider.ConsumeIntegralInRange<std::size_t>(1, 4097);
    std::vector<FieldKind> kinds;
    const std::size_t kindCount = provider.ConsumeIntegralInRange<std::size_t>(1, 8);
    for (std::size_t index = 0; index < kindCount; ++index)
        kinds.push_back(static_cast<FieldKind>(provider.ConsumeIntegralInRange<int>(0, 2)));
    const std::string bytes = provider.ConsumeRemainingBytesAsString();

    TextReader reader(std::make_unique<testing::TextInput>(bytes, chunkSize));
    // Every field consumes at least one byte, so a file cannot give more fields than bytes.
    for (std::size_t field = 0; field <= bytes.size(); ++field) {
        if (!readOneField(reader, kinds[field % kinds.size()])) {
            if (!reader.atEnd()) std::abort();
            return 0;
        }
    }
    std::abort();
}
