// --arduino-firmware through Optiboot, built from the source Debian ships, running in the boot
// section of an emulated Uno that every opening of its port resets (end_to_end/simavr/).
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "end_to_end/program_run.h"
#include "end_to_end/sketch_on_simavr.h"
#include "fakes/file_bytes.h"

namespace pelorin {
namespace {

using testing::BootSection;
using testing::SketchBuild;
using testing::SketchOnSimavr;

testing::PipedRun loadFirmware(const SketchOnSimavr& board, const std::string& file) {
    testing::RunDirectory directory;
    return testing::runPiped(directory, {"--arduino-firmware=" + file}, "",
                             {{"PELORIN_TTY", board.tty().string()}});
}

// The board comes with the sketch at 19200 baud and is given the same sketch built for 115200:
// only the new firmware can then answer a run at 115200, which reads the part through it.
TEST(BoardFirmware, IsWrittenThroughTheBootLoaderAndThenRuns) {
    if (const std::string missing = testing::sketchOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    SketchOnSimavr board("at89s52", SketchBuild::shipped, std::nullopt, BootSection::optiboot);
    ASSERT_TRUE(board.started());

    const auto load = loadFirmware(board, testing::firmwareFile(SketchBuild::at115200));
    ASSERT_EQ(load.status, 0) << load.output << load.errors << board.log();
    EXPECT_NE(load.output.find("Boot-Lader 4.4, 115200 Baud, ATmega328P"), std::string::npos)
        << load.output;
    EXPECT_NE(load.output.find("alle Seiten gleich"), std::string::npos) << load.output;

    testing::RunDirectory directory;
    const auto read = testing::runPiped(directory, {"--read=memory.hex"}, "n",
                                        {{"PELORIN_PORT", "arduino"},
                                         {"PELORIN_TTY", board.tty().string()},
                                         {"PELORIN_BAUD", "115200"}});
    EXPECT_EQ(read.status, 0) << read.output << read.errors << board.log();
    EXPECT_NE(read.output.find("115200 Baud, ArduinoISP"), std::string::npos) << read.output;
}

// pelorin's own firmware, written over the sketch, answers the next run as itself.
TEST(BoardFirmware, TheOwnFirmwareLoadedAnswersTheNextRun) {
    if (const std::string missing = testing::sketchOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    if (std::string(PELORIN_ARDUINO_FIRMWARE).empty()) GTEST_SKIP() << "no gcc-avr: no firmware";
    SketchOnSimavr board("at89s52", SketchBuild::shipped, std::nullopt, BootSection::optiboot);
    ASSERT_TRUE(board.started());

    const auto load = loadFirmware(board, testing::firmwareFile(SketchBuild::pelorinFirmware));
    ASSERT_EQ(load.status, 0) << load.output << load.errors << board.log();

    testing::RunDirectory directory;
    const auto read = testing::runPiped(directory, {"--read=memory.hex"}, "n",
                                        {{"PELORIN_PORT", "arduino"},
                                         {"PELORIN_TTY", board.tty().string()},
                                         {"PELORIN_DEVICE", "at89s52"}});
    EXPECT_EQ(read.status, 0) << read.output << read.errors << board.log();
    EXPECT_NE(read.output.find("pelorin-Firmware"), std::string::npos) << read.output;
}

// A board that opening does not reset (a capacitor on RESET) keeps running its sketch, which
// answers the sync as a boot loader would, but the sign-on as itself: refused with the remedy.
TEST(BoardFirmware, ABoardThatRunsItsSketchIsRefusedWithTheRemedy) {
    if (const std::string missing = testing::sketchOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    SketchOnSimavr board("at89s52", SketchBuild::shipped, std::nullopt, BootSection::empty);
    ASSERT_TRUE(board.started());

    const auto load = loadFirmware(board, testing::firmwareFile(SketchBuild::at115200));

    EXPECT_EQ(load.status, 1) << load.output << load.errors;
    EXPECT_NE(load.errors.find("antwortet ArduinoISP, nicht der Boot-Lader"), std::string::npos)
        << load.errors;
    EXPECT_NE(load.errors.find("RESET und GND entfernen"), std::string::npos) << load.errors;
    EXPECT_EQ(load.output, "");
}

// A port where nothing answers at either boot loader's rate: a pseudo-terminal whose other end
// this test holds and never writes to.
TEST(BoardFirmware, ABoardWhoseBootLoaderIsSilentIsRefusedWithTheRemedy) {
    int controller = -1;
    int terminal = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&controller, &terminal, name, nullptr, nullptr), 0);
    close(terminal);
    testing::RunDirectory directory;

    const auto load = testing::runPiped(
        directory, {"--arduino-firmware=" PELORIN_SOURCE_DIR "/examples/blinker.hex"}, "",
        {{"PELORIN_TTY", name}});
    close(controller);

    EXPECT_EQ(load.status, 1) << load.output << load.errors;
    EXPECT_NE(load.errors.find("antwortet nicht"), std::string::npos) << load.errors;
    EXPECT_NE(load.errors.find("Bootloader brennen"), std::string::npos) << load.errors;
}

// A file that would overwrite the boot loader (Optiboot's own, at 7E00h) is refused before the
// board is opened: the board is not even reset.
TEST(BoardFirmware, ReachingIntoTheBootSectionIsRefusedBeforeTheBoardIsTouched) {
    if (const std::string missing = testing::sketchOnSimavrMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    testing::RunDirectory directory;
    const auto load = testing::runPiped(directory, {"--arduino-firmware=" UNO_BOOT_LOADER}, "",
                                        {{"PELORIN_TTY", "/dev/pelorin-no-such-board"}});

    EXPECT_EQ(load.status, 4) << load.output << load.errors;
    EXPECT_NE(load.output.find("Adresse au\xC3\x9F"
                               "erhalb des Speichers"),
              std::string::npos)
        << load.output;
}

}  // namespace
}  // namespace pelorin
