// What drawing costs on a terminal: the console prints a full 8 KB programming run's progress
// rows (32 two-digit bytes a row in a window of rows 8 to 24, so it scrolls), and every
// present() goes through the ANSI renderer. Prints the presents, the bytes the terminal gets
// in all and per present, and the time per present. The goal is that drawing stays far below
// the run's own time (a byte takes about 1 ms to program), so a few microseconds per present.

#include <chrono>
#include <cstdio>

#include "bench_support.h"
#include "console/console.h"
#include "console/value_text.h"
#include "terminal/terminal_renderer.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

class RenderingDisplay : public Display {
public:
    void present(const ScreenState& screen) override {
        bytes += renderer.render(screen).size();
        ++presents;
    }
    TerminalRenderer renderer;
    std::size_t bytes = 0;
    long presents = 0;
};

void printProgressRows(Console& console, int byteCount) {
    for (int address = 0; address < byteCount; ++address) {
        if (address % 32 == 0) {
            console.endLine();
            console.printText(hexText(static_cast<std::uint32_t>(address)));
            console.tabTo(7);
        }
        const std::string digits = hexText(static_cast<std::uint32_t>(address & 0xFF));
        console.printText(digits.size() == 1 ? "0" + digits : digits);
    }
}

}  // namespace

int main() {
    RenderingDisplay display;
    NoKeys keys;
    Console console(display, keys);
    console.setColors(15, 1);
    console.clearScreen();
    console.setTextWindow(8, 24);
    const long presentsBefore = display.presents;
    const std::size_t bytesBefore = display.bytes;

    const auto start = std::chrono::steady_clock::now();
    printProgressRows(console, 8192);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    const long presents = display.presents - presentsBefore;
    const std::size_t bytes = display.bytes - bytesBefore;
    const double microseconds = std::chrono::duration<double, std::micro>(elapsed).count();
    std::printf("full screen drawn once: %zu bytes\n", bytesBefore);
    std::printf("progress rows of 8192 bytes: %ld presents, %zu bytes to the terminal\n", presents,
                bytes);
    std::printf("per present: %.1f bytes, %.2f us (console and renderer)\n",
                static_cast<double>(bytes) / presents, microseconds / presents);
    return 0;
}
