// The terminal renderer fed screens that change cell by cell, at terminal sizes that change
// between renders: it never places the cursor outside the terminal or the 80 x 25 screen, and
// a terminal that holds the whole screen shows exactly its cells after the renders.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fakes/terminal_screen.h"
#include "terminal/terminal_renderer.h"
#include "util/cp437.h"

namespace {

using namespace pelorin;

// Every cursor jump (CSI row ; column H) lands inside the terminal and the screen.
void checkJumps(const std::string& out, TerminalSize size) {
    for (std::size_t start = out.find("\x1b["); start != std::string::npos;
         start = out.find("\x1b[", start + 1)) {
        const std::size_t end = out.find_first_of("HJmhl", start + 2);
        if (end == std::string::npos) std::abort();
        if (out[end] != 'H' || end == start + 2) continue;
        const std::string parameters = out.substr(start + 2, end - start - 2);
        const std::size_t separator = parameters.find(';');
        const int row = std::stoi(parameters.substr(0, separator));
        const int column = std::stoi(parameters.substr(separator + 1));
        if (row < 1 || row > size.rows || row > screenRows) std::abort();
        if (column < 1 || column > size.columns || column > screenColumns) std::abort();
    }
}

void checkReplica(const testing::TerminalScreen& replica, const ScreenState& screen) {
    for (int row = 1; row <= screenRows; ++row)
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& cell = screen.at(row, column);
            if (replica.at(row, column).character != screenGlyph(cell.character)) std::abort();
            if (replica.at(row, column).colours != testing::colourParameters(cell.attribute))
                std::abort();
        }
}

void changeScreen(ScreenState& screen, FuzzedDataProvider& provider) {
    const int changes = provider.ConsumeIntegralInRange<int>(0, 40);
    for (int change = 0; change < changes; ++change) {
        Cell& cell = screen.at(provider.ConsumeIntegralInRange<int>(1, screenRows),
                               provider.ConsumeIntegralInRange<int>(1, screenColumns));
        cell.character = provider.ConsumeIntegral<std::uint8_t>();
        cell.attribute = provider.ConsumeIntegral<std::uint8_t>();
    }
    screen.cursorRow = provider.ConsumeIntegralInRange<int>(1, screenRows);
    screen.cursorColumn = provider.ConsumeIntegralInRange<int>(1, screenColumns + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    ScreenState screen;
    TerminalSize terminal;
    TerminalRenderer renderer(terminal);
    // A replica only of a terminal that holds the whole screen, from its first full drawing.
    std::optional<testing::TerminalScreen> replica;
    replica.emplace(terminal.rows, terminal.columns);
    bool replicaDrawn = false;
    while (provider.remaining_bytes() > 0) {
        if (provider.ConsumeIntegralInRange<int>(0, 7) == 0) {
            terminal.rows = provider.ConsumeIntegralInRange<int>(0, 60);
            terminal.columns = provider.ConsumeIntegralInRange<int>(0, 200);
            renderer.redrawAll(terminal);
            replica.reset();
            replicaDrawn = false;
            if (terminal.rows >= screenRows && terminal.columns >= screenColumns)
                replica.emplace(terminal.rows, terminal.columns);
        }
        changeScreen(screen, provider);
        const std::string out = renderer.render(screen);
        checkJumps(out, terminal);
        if (replica) replica->feed(out);
        replicaDrawn = true;
    }
    // Comparing once at the end is enough: a cell drawn wrong stays wrong until it changes.
    if (replica && replicaDrawn) checkReplica(*replica, screen);
    renderer.leave(screen);
    return 0;
}
