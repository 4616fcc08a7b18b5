#include "board_reset.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "image/hex_image.h"

namespace pelorin::testing {
namespace {

using pelorin::InputFile;
using pelorin::MemoryImage;

constexpr avr_flashaddr_t flashSize = 0x8000;

class StreamInput : public InputFile {
public:
    explicit StreamInput(const std::string& file) : stream_(file, std::ios::binary) {
        if (!stream_) throw std::runtime_error("cannot read " + file);
    }
    std::size_t read(char* buffer, std::size_t size) override {
        stream_.read(buffer, static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(stream_.gcount());
    }

private:
    std::ifstream stream_;
};

// Read with the program's own Intel HEX reader: simavr 1.6's refuses the start address record
// that Debian's Optiboot file ends with.
void loadBootLoader(avr_t* avr, const std::string& file) {
    StreamInput input(file);
    const MemoryImage image = readHexImage(input, static_cast<int>(flashSize));
    for (avr_flashaddr_t address = 0; address < flashSize; ++address) {
        if (!image.present[address]) continue;
        if (address < BoardReset::bootSection)
            throw std::runtime_error(file + " does not fit the boot section at 7E00h");
        avr->flash[address] = image.value[address];
    }
}

}  // namespace

BoardReset::BoardReset(avr_t* avr, const std::string& bootLoaderFile, const std::string& terminal)
    : avr_(avr), watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    loadBootLoader(avr, bootLoaderFile);
    // The boot loader writes the application with SPM, where simavr's end of code would
    // otherwise stop it.
    avr->codeend = avr->flashend;
    avr->reset_pc = bootSection;
    avr->pc = bootSection;
    if (watch_ < 0 || inotify_add_watch(watch_, terminal.c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch " + terminal);
}

BoardReset::~BoardReset() {
    close(watch_);
}

void BoardReset::resetIfOpened() {
    alignas(inotify_event) char events[4096];
    if (read(watch_, events, sizeof events) <= 0) return;
    avr_reset(avr_);
    avr_regbit_clear(avr_, avr_->reset_flags.porf);
    avr_regbit_set(avr_, avr_->reset_flags.extrf);
    ++resets_;
}

}  // namespace pelorin::testing
