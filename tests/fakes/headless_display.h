#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace pelorin::testing {

// Keeps the last screen shown and the lines kept for the run's text.
class HeadlessDisplay : public Display {
public:
    ScreenState last;
    long presents = 0;
    std::vector<std::string> keptLines;
    void present(const ScreenState& screen) override {
        last = screen;
        ++presents;
    }
    void keepLine(std::string_view line) override { keptLines.emplace_back(line); }
};

// The characters of one screen row (code page 437 bytes), without trailing blanks.
inline std::string rowText(const ScreenState& screen, int row) {
    std::string text;
    for (int column = 1; column <= screenColumns; ++column)
        text += static_cast<char>(screen.at(row, column).character);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// All 25 rows, for whole-screen comparisons.
inline std::vector<std::string> screenText(const ScreenState& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= screenRows; ++row) rows.push_back(rowText(screen, row));
    return rows;
}

}  // namespace pelorin::testing
