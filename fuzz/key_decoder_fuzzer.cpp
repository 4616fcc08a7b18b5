// Both key decoders fed any bytes at any times, with expiries, ends and discards between them:
// every key has the keyboard's form, and no sequence stays open past its deadline or an end.
#include <cstdint>
#include <cstdlib>

#include "terminal/key_decoder.h"

namespace {

using namespace pelorin;

// One byte, or 0 and a scan code.
void checkKeys(KeyDecoder& decoder) {
    while (const auto key = decoder.takeKey()) {
        const bool character = key->size() == 1;
        const bool extended = key->size() == 2 && (*key)[0] == '\0';
        if (!character && !extended) std::abort();
    }
}

// A step is two bytes: what to do and how long after the last step (the low three bits pick
// feed for 0 to 4, then expire, finish and discard; the rest are tens of milliseconds), and the
// byte to feed. Readable seeds are thus pairs such as "\0\x1b" "\0[" "\0A".
void step(KeyDecoder& decoder, std::uint8_t control, std::uint8_t byte, InputTime& now) {
    now += InputTime{(control >> 3) * 10};
    switch (control & 7) {
        case 5:
            decoder.expire(now);
            if (const auto due = decoder.deadline(); due && *due <= now) std::abort();
            break;
        case 6:
            decoder.finish();
            if (decoder.deadline()) std::abort();
            break;
        case 7:
            decoder.discard();
            if (decoder.takeKey() || decoder.deadline()) std::abort();
            break;
        default: decoder.feed(byte, now);
    }
    checkKeys(decoder);
}

void run(KeyDecoder& decoder, const std::uint8_t* steps, std::size_t size) {
    InputTime now{0};
    for (std::size_t position = 0; position + 1 < size; position += 2)
        step(decoder, steps[position], steps[position + 1], now);
}

}  // namespace

// The first byte chooses the decoder: even for the terminal's, odd for a pipe's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        TerminalKeyDecoder decoder;
        run(decoder, data + 1, size - 1);
    } else {
        PipedKeyDecoder decoder;
        run(decoder, data + 1, size - 1);
    }
    return 0;
}
