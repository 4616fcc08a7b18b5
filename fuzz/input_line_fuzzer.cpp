// The line editor of the console fed any keys, from any place in any text window, until the
// keys are used up (error 62) or Ctrl-C ends the line: the cursor and the window stay on the
// screen, and no value is longer than a line may be.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "console/console.h"
#include "console/line_editor.h"
#include "errors/numbered_error.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"

namespace {

using namespace pelorin;

// The keys in the order of the bytes: a byte 0 and the byte after it are one extended key; a 0
// at the very end is a key of its own.
void typeKeys(testing::ScriptedKeyboard& keyboard, const std::string& bytes) {
    for (std::size_t position = 0; position < bytes.size(); ++position) {
        const bool extended = bytes[position] == '\0' && position + 1 < bytes.size();
        keyboard.press(extended ? bytes.substr(position++, 2) : bytes.substr(position, 1));
    }
}

void placeCursor(Console& console, FuzzedDataProvider& provider) {
    const auto top = provider.ConsumeIntegralInRange<std::int16_t>(1, 25);
    const auto bottom = provider.ConsumeIntegralInRange<std::int16_t>(top, 25);
    console.setTextWindow(top, bottom);
    const bool onRow25 = provider.ConsumeBool();
    const auto row =
        onRow25 ? std::int16_t{25} : provider.ConsumeIntegralInRange<std::int16_t>(top, bottom);
    console.locate(row, provider.ConsumeIntegralInRange<std::int16_t>(1, 80));
}

void checkConsole(const Console& console, int top, int bottom) {
    const ScreenState& screen = console.screen();
    if (screen.cursorRow < 1 || screen.cursorRow > screenRows) std::abort();
    if (screen.cursorColumn < 1 || screen.cursorColumn > screenColumns + 1) std::abort();
    if (console.windowTop() != top || console.windowBottom() != bottom) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    Console console(display, keyboard);
    placeCursor(console, provider);
    const int top = console.windowTop();
    const int bottom = console.windowBottom();
    typeKeys(keyboard, provider.ConsumeRemainingBytesAsString());
    try {
        for (;;) {
            const std::string value = console.inputLine(" ");
            if (value.size() > LineEditor::maximumLength) std::abort();
            checkConsole(console, top, bottom);
        }
    } catch (const NumberedError& error) {
        if (error.number() != ErrorNumber::inputPastEnd) std::abort();
    } catch (const LineInterrupted&) {
    }
    checkConsole(console, top, bottom);
    return 0;
}
