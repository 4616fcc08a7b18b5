#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pelorin::testing {

// A Value Change Dump of the program's four lines as the tests read it: each SCK phase while
// RST is high, and the bytes the clock carried in each session.
class TracedLines {
public:
    explicit TracedLines(const std::string& dump) {
        std::istringstream lines(dump.substr(dump.find("$enddefinitions")));
        std::uint64_t tick = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("#")) tick = std::stoull(line.substr(1));
            if (line.size() == 2 && (line[0] == '0' || line[0] == '1'))
                change(tick, line[1], line[0] == '1');
        }
    }

    // One phase of the clock: its level and length in ticks of 100 ns, and whether a byte of
    // the session ended within it (the phases between frames are waits, not clock phases).
    struct Phase {
        bool high;
        std::uint64_t ticks;
        std::uint64_t startTick;
    };
    const std::vector<Phase>& phases() const { return phases_; }

    // A byte the clock carried: what MOSI sent at the rising edges, what MISO answered as the
    // program read it, and the tick of its last falling edge.
    struct Byte {
        std::uint8_t sent;
        std::uint8_t answered;
        std::uint64_t endTick;
    };
    // The bytes of each session, from the rising edge of RST.
    const std::vector<std::vector<Byte>>& sessions() const { return sessions_; }

private:
    void change(std::uint64_t tick, char signal, bool high) {
        switch (signal) {
            case '!':
                if (high && !reset_) sessions_.emplace_back();
                reset_ = high;
                bits_ = 0;
                break;
            case '"': clockChanged(tick, high); break;
            case '#': mosi_ = high; break;
            case '$': miso_ = high; break;
        }
    }

    void clockChanged(std::uint64_t tick, bool high) {
        if (reset_ && lastEdge_) phases_.push_back({!high, tick - *lastEdge_, *lastEdge_});
        lastEdge_ = tick;
        if (!reset_ || sessions_.empty()) return;
        if (high) {
            sent_ = static_cast<std::uint8_t>(sent_ << 1 | (mosi_ ? 1 : 0));
            return;
        }
        answered_ = static_cast<std::uint8_t>(answered_ << 1 | (miso_ ? 1 : 0));
        if (++bits_ % 8 == 0) sessions_.back().push_back({sent_, answered_, tick});
    }

    bool reset_ = false;
    bool mosi_ = false;
    bool miso_ = true;
    int bits_ = 0;
    std::uint8_t sent_ = 0;
    std::uint8_t answered_ = 0;
    std::optional<std::uint64_t> lastEdge_;
    std::vector<Phase> phases_;
    std::vector<std::vector<Byte>> sessions_;
};

}  // namespace pelorin::testing
