#pragma once

#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>

#include "errors/numbered_error.h"
#include "platform/keyboard.h"

namespace pelorin::testing {

// Keys typed ahead, in order. An empty entry is a quiet spell: the next key is typed only while
// the program waits or pauses, so until then a poll finds nothing waiting. A program that polls
// through a quiet spell instead of waiting fails the test. When the keys are used up, the input
// has ended: polls and waits raise error 62, as they do for a piped input at its end.
class ScriptedKeyboard : public Keyboard {
public:
    // Polls that find nothing waiting, beyond which the keyboard takes them for a busy loop.
    static constexpr int busyPolls = 1000;

    std::deque<std::string> keys;
    bool isInteractive = false;
    int discards = 0;
    int emptyPolls = 0;  // polls that found nothing waiting
    int waits = 0;
    std::chrono::milliseconds paused{0};

    // Queues the characters of a text, one key each.
    void type(const std::string& text) {
        for (char character : text) keys.emplace_back(1, character);
    }
    void press(const std::string& key) { keys.push_back(key); }
    // The characters of a text, typed only after a quiet spell.
    void typeAfterAPause(const std::string& text) {
        keys.emplace_back();
        type(text);
    }

    std::string pollKey() override {
        if (!keys.empty() && keys.front().empty()) {
            if (++emptyPolls >= busyPolls) throw std::logic_error("polled in a busy loop");
            return {};
        }
        return next();
    }
    std::string waitKey() override {
        ++waits;
        endQuietSpells();
        return next();
    }
    void pauseFor(std::chrono::milliseconds duration) override {
        paused += duration;
        endQuietSpells();
    }
    void discardWaiting() override { ++discards; }
    bool interactive() override { return isInteractive; }

private:
    void endQuietSpells() {
        while (!keys.empty() && keys.front().empty()) keys.pop_front();
    }
    std::string next() {
        if (keys.empty()) throw NumberedError(ErrorNumber::inputPastEnd);
        std::string key = keys.front();
        keys.pop_front();
        return key;
    }
};

}  // namespace pelorin::testing
