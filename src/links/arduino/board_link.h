#pragma once

#include <optional>
#include <string>

#include "links/arduino/board_line.h"
#include "platform/isp_link.h"

namespace pelorin {

// The device's serial programming interface through pelorin's own firmware on an Arduino
// (firmware/arduino/): frames of three and four bytes, long answers, frames sent ahead of their
// answers, and whole blocks: a write block's waits and read-backs are timed on the board, so
// only the requests cross the line. The board sets SCK from the crystal's pace; without one, a
// clock slow enough for every part on every crystal it is likely to have. A fault during the
// run (the device gone, no answer, an answer garbled or refused) raises a Refusal of one line.
class BoardLink : public IspLink, public IspBlockReads, public IspBlockWrites {
public:
    // The line to the board, open before the first frame; it outlives the link.
    BoardLink(BoardLine& line, std::string device) : line_(line), device_(std::move(device)) {}
    // Lets the target go if the run did not.
    ~BoardLink() override;

    LinkAbilities abilities() const override;
    void useCrystalPace(const CrystalPace& pace) override;
    void enterProgramming() override;
    void exchange(std::span<FrameExchange> frames) override;
    IspBlockReads* blockReads() override { return this; }
    IspBlockWrites* blockWrites() override { return this; }
    void releaseTarget() override;

    void readBlock(const ReadBlock& block) override;
    std::size_t writeBlock(const WriteBlock& block) override;

    // Without PELORIN_CRYSTAL: 10 us a phase (50 kHz), enough for the AT89S51/52 on every crystal
    // and the AT89S8252 (20 clocks a phase, a quarter's margin) from 2.5 MHz.
    static constexpr std::uint32_t unpacedPhaseNs = 10'000;
    static constexpr std::uint32_t unpacedSettleUs = 10'000;

private:
    void setTarget(std::uint32_t phaseNs, std::uint32_t settleUs);
    template <typename Run>
    auto guarded(Run run) -> decltype(run());
    [[noreturn]] void fail(const BoardLine::Failure& failure);

    BoardLine& line_;
    std::string device_;
    bool inProgramming_ = false;
    bool lost_ = false;       // the device went away: nothing more is sent
    bool outOfStep_ = false;  // a fault: the answers still due were forgotten
    std::optional<CrystalPace> pace_;
};

}  // namespace pelorin
