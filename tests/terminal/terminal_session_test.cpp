#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace pelorin {
namespace {

// Everything waiting on a descriptor, without waiting for more.
std::string drain(int descriptor) {
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    std::string bytes;
    char buffer[4096];
    for (ssize_t count; (count = read(descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(count));
    return bytes;
}

ScreenState screenWithText(const std::string& text) {
    ScreenState screen;
    for (std::size_t index = 0; index < text.size(); ++index)
        screen.at(2, 1 + static_cast<int>(index)) = {static_cast<std::uint8_t>(text[index]), 0x1F};
    return screen;
}

TEST(TerminalSessionOnAPipe, WritesNoEscapeWhileRunningAndTheTextOnceAtTheEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        TerminalSession session(ends[0], ends[1]);
        EXPECT_FALSE(session.outputIsTerminal());
        session.present(screenWithText("first"));
        session.present(screenWithText("Z\x84hler"));
        EXPECT_EQ(drain(ends[0]), "");
        session.close();
        EXPECT_EQ(drain(ends[0]), "\nZ\xC3\xA4hler\n");
        session.close();
    }
    EXPECT_EQ(drain(ends[0]), "") << "the destructor writes nothing more";
    close(ends[0]);
    close(ends[1]);
}

// A session whose input and output are a pseudo-terminal that the test reads from.
class TerminalSessionOnATerminal : public ::testing::Test {
protected:
    void SetUp() override {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ASSERT_EQ(openpty(&master_, &terminal_, nullptr, nullptr, &size), 0);
    }
    void TearDown() override {
        close(master_);
        close(terminal_);
    }
    bool cooked() {
        termios modes{};
        tcgetattr(terminal_, &modes);
        return (modes.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    }

    int master_ = -1;
    int terminal_ = -1;
};

TEST_F(TerminalSessionOnATerminal, HoldsRawModeUntilClosedAndLeavesTheCursorBelowTheText) {
    TerminalSession session(terminal_, terminal_);
    EXPECT_TRUE(session.outputIsTerminal());
    EXPECT_FALSE(cooked());
    session.present(screenWithText("pelorin"));
    const std::string drawn = drain(master_);
    EXPECT_NE(drawn.find("\x1b[0;97;44mpelorin"), std::string::npos) << drawn;
    session.close();
    EXPECT_TRUE(cooked());
    EXPECT_EQ(drain(master_), "\x1b[0m\x1b[?25h\x1b[3;1H\x1b[J");
}

TEST_F(TerminalSessionOnATerminal, HandsTheTerminalOverCookedAndTakesItBackWithAFullRedraw) {
    TerminalSession session(terminal_, terminal_);
    session.present(screenWithText("pelorin"));
    drain(master_);
    session.handOver();
    EXPECT_TRUE(cooked());
    EXPECT_EQ(drain(master_), "\x1b[0m\x1b[?25h");
    session.present(screenWithText("hidden"));
    EXPECT_EQ(drain(master_), "") << "nothing is drawn while the child has the terminal";
    session.takeBack();
    EXPECT_FALSE(cooked());
    const std::string redrawn = drain(master_);
    EXPECT_EQ(redrawn.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    EXPECT_NE(redrawn.find("hidden"), std::string::npos);
}

TEST_F(TerminalSessionOnATerminal, EndAfterAChildHasHadTheTerminalDrawsNothing) {
    TerminalSession session(terminal_, terminal_);
    session.present(screenWithText("pelorin"));
    session.handOver();
    drain(master_);
    session.present(screenWithText("hidden"));
    session.close();
    EXPECT_EQ(drain(master_), "");
    EXPECT_TRUE(cooked());
}

TEST_F(TerminalSessionOnATerminal, DestructorGivesTheModeBack) {
    { TerminalSession session(terminal_, terminal_); }
    EXPECT_TRUE(cooked());
}

}  // namespace
}  // namespace pelorin
