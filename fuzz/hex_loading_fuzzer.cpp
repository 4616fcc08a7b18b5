// The loading stage on any file: it loads a sound file or refuses it whole, and nothing that
// a refused file holds reaches the image.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "control/hex_loading.h"
#include "errors/numbered_error.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "image/hex_fixtures.h"

namespace {

using namespace pelorin;

class OneHexFile : public FileSystem {
public:
    OneHexFile(std::string bytes, std::size_t chunkSize)
        : bytes_(std::move(bytes)), chunkSize_(chunkSize) {}

    std::unique_ptr<InputFile> openForReading(const std::string&) override {
        return std::make_unique<testing::TextInput>(bytes_, chunkSize_);
    }
    std::unique_ptr<OutputFile> createForWriting(const std::string&) override {
        throw NumberedError(ErrorNumber::pathFileAccessError);
    }
    void remove(const std::string&) override {
        throw NumberedError(ErrorNumber::pathFileAccessError);
    }
    std::unique_ptr<SharedFile> openShared(const std::string&) override {
        throw NumberedError(ErrorNumber::pathFileAccessError);
    }

private:
    std::string bytes_;
    std::size_t chunkSize_;
};

void checkImage(const MemoryImage& image, LoadOutcome outcome) {
    for (int address = 0; address < image.cellCount(); ++address) {
        const bool present = image.present[address];
        if (!present && image.value[address] != 0) std::abort();
        if (outcome == LoadOutcome::refused && present) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t chunkSize = provider.ConsumeIntegralInRange<std::size_t>(1, 4097);
    OneHexFile files(provider.ConsumeRemainingBytesAsString(), chunkSize);

    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    Console console(display, keyboard);
    console.setTextWindow(8, 24);
    RunState state;
    state.hexFileName = "PROG.HEX";
    const LoadOutcome outcome = loadHexFile(console, files, defaultDevicePart(), state);
    if (!state.hexFile) std::abort();
    checkImage(state.memoryImage, outcome);
    return 0;
}
