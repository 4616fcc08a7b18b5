#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include "platform/linux/stop_signals.h"

namespace pelorin::testing {

// Installs the program's signal handlers for one test and gives the test binary its own back
// afterwards.
class ProgramSignals : public ::testing::Test {
protected:
    void SetUp() override {
        for (const int signalNumber : handled)
            sigaction(signalNumber, nullptr, &saved_[signalNumber]);
        installStopSignals();
    }
    void TearDown() override {
        for (const auto& [signalNumber, action] : saved_) sigaction(signalNumber, &action, nullptr);
    }

private:
    static constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE};
    std::map<int, struct sigaction> saved_;
};

}  // namespace pelorin::testing
