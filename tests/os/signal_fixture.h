#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>
#include <fstream>
#include <map>
#include <string>

#include "os/stop_signals.h"

namespace pelorin::testing {

// Installs the program's signal handlers for one test and gives the test binary its own back
// afterwards.
class ProgramSignals : public ::testing::Test {
protected:
    void SetUp() override {
        for (int signalNumber = 1; signalNumber <= SIGRTMAX; ++signalNumber) {
            struct sigaction action {};
            if (sigaction(signalNumber, nullptr, &action) == 0) saved_[signalNumber] = action;
        }
        installStopSignals();
    }
    void TearDown() override {
        for (const auto& [signalNumber, action] : saved_) sigaction(signalNumber, &action, nullptr);
    }

private:
    std::map<int, struct sigaction> saved_;  // every signal's, SIGKILL's and SIGSTOP's too
};

// Whether a process has ended: gone, or a zombie, which nobody reaps in a container without an
// init.
inline bool processEnded(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
}

}  // namespace pelorin::testing
