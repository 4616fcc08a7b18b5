#include "os/device_holders.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace pelorin {
namespace {

// This process holds the pseudo-terminal's master and slave, as a program standing in for a
// device does; a child that execs sleep with the slave as its input is the one other holder.
TEST(DeviceHolders, NamesAProcessHoldingTheSlaveButNotTheOneHoldingTheMaster) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string path = ttyname(slave);
    const pid_t child = fork();
    if (child == 0) {
        dup2(slave, STDIN_FILENO);
        close(master);
        close(slave);
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists("/proc/" + std::to_string(child) + "/fd/" +
                                   std::to_string(master)) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const std::vector<DeviceHolder> holders = otherHoldersOf(path);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    close(slave);

    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].processId, child);
    EXPECT_EQ(holders[0].command, "sleep");
    EXPECT_TRUE(otherHoldersOf("/proc/self/status").empty()) << "no character device";
}

}  // namespace
}  // namespace pelorin
