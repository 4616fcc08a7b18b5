#include "console/console.h"
#include "console/value_text.h"
#include "errors/numbered_error.h"

namespace pelorin {
namespace {

constexpr const char* enterKey = "\r";

}  // namespace

std::string Console::askToGoOn(std::string_view question) {
    if (keyboard_.interactive()) keyboard_.discardWaiting();
    printText(question);
    std::string answer;
    try {
        while (answer != "J" && answer != "N") {
            const std::string key = keyboard_.waitKey();
            answer = key == enterKey ? "J" : upperCase(key);
        }
    } catch (const NumberedError& error) {
        if (error.number() != ErrorNumber::inputPastEnd) throw;
        answer = "N";
    }
    printText(answer);
    endLine();
    return answer;
}

}  // namespace pelorin
