#include "util/wrapped_text.h"

#include <sstream>

namespace pelorin {

std::string wrappedText(const std::string& text, const std::string& lead,
                        const std::string& indent) {
    if (lead.size() + text.size() <= longestPrintedLine) return lead + text + "\n";
    std::istringstream words(text);
    std::string wrapped;
    std::string line = lead;
    bool lineHasWords = false;
    for (std::string word; words >> word;) {
        if (lineHasWords && line.size() + 1 + word.size() > longestPrintedLine) {
            wrapped += line + "\n";
            line = indent;
            lineHasWords = false;
        }
        line += (lineHasWords ? " " : "") + word;
        lineHasWords = true;
    }
    return wrapped + line + "\n";
}

}  // namespace pelorin
