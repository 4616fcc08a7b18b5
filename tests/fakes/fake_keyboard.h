#pragma once

#include <deque>
#include <string>

#include "errors/numbered_error.h"
#include "platform/keyboard.h"

namespace pelorin::testing {

// Keys typed ahead, in order. When they are used up, the input has ended: polls and waits raise
// error 62, as they do for a piped input at its end.
class ScriptedKeyboard : public Keyboard {
public:
    std::deque<std::string> keys;
    bool isInteractive = false;
    int discards = 0;

    // Queues the characters of a text, one key each.
    void type(const std::string& text) {
        for (char character : text) keys.emplace_back(1, character);
    }
    void press(const std::string& key) { keys.push_back(key); }

    std::string pollKey() override { return next(); }
    std::string waitKey() override { return next(); }
    void discardWaiting() override { ++discards; }
    bool interactive() override { return isInteractive; }

private:
    std::string next() {
        if (keys.empty()) throw NumberedError(ErrorNumber::inputPastEnd);
        std::string key = keys.front();
        keys.pop_front();
        return key;
    }
};

}  // namespace pelorin::testing
