#include "control/hex_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "errors/numbered_error.h"
#include "fakes/fake_keyboard.h"
#include "fakes/headless_display.h"
#include "fakes/memory_files.h"
#include "image/hex_fixtures.h"

namespace pelorin {
namespace {

using testing::rowText;

const std::string heading = "      Datei einlesen / Daten bearbeiten";

struct Loading {
    testing::HeadlessDisplay display;
    testing::ScriptedKeyboard keyboard;
    testing::MemoryFiles files;
    Console console{display, keyboard};
    RunState state;
    const DevicePart& part;

    explicit Loading(const std::string& hexFile, const DevicePart& part = defaultDevicePart())
        : part(part) {
        files.files["PROG.HEX"] = hexFile;
        state.hexFileName = "PROG.HEX";
        console.setTextWindow(8, 24);
        console.clearScreen();
    }
    LoadOutcome run() { return loadHexFile(console, files, part, state); }
    std::string row(int number) const { return rowText(display.last, number); }
    int presentCount() const {
        const auto& present = state.memoryImage.present;
        return static_cast<int>(std::count(present.begin(), present.end(), 1));
    }
};

TEST(HexLoading, SoundFileFillsTheImageUnderTheOpenHeadingAndStaysOpen) {
    Loading loading(testing::fixtureText("tables.hex"));

    EXPECT_EQ(loading.run(), LoadOutcome::loaded);
    EXPECT_EQ(loading.row(8), heading);
    EXPECT_EQ(loading.display.last.cursorRow, 8);
    EXPECT_EQ(loading.display.last.cursorColumn, 41);  // the programming run goes on here
    EXPECT_EQ(loading.presentCount(), 4 + 9 + 24);
    EXPECT_EQ(loading.state.memoryImage.value[0x1F80], 0x55);
    EXPECT_NE(loading.state.hexFile, nullptr);
}

struct RefusalText {
    std::string hexFile;
    std::string line;
};

class HexLoadingRefusal : public ::testing::TestWithParam<RefusalText> {};

TEST_P(HexLoadingRefusal, ShowsTheLineAndTheFaultBelowTheHeadingAndKeepsNothing) {
    Loading loading(GetParam().hexFile);

    EXPECT_EQ(loading.run(), LoadOutcome::refused);
    EXPECT_EQ(loading.row(8), heading);
    EXPECT_EQ(loading.row(9), GetParam().line);
    EXPECT_EQ(loading.presentCount(), 0);
    EXPECT_NE(loading.state.hexFile, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HexLoadingRefusal,
    ::testing::Values(RefusalText{testing::fixtureText("checksum-mismatch.hex"),
                                  "      ****   Zeile 6: Pr\x81"
                                  "fsummenfehler   ****"},
                      RefusalText{testing::fixtureText("not-hexadecimal.hex"),
                                  "      ****   Zeile 4: unzul\x84ssiges Zeichen   ****"},
                      RefusalText{testing::fixtureText("wrong-length.hex"),
                                  "      ****   Zeile 5: Satzl\x84nge falsch   ****"},
                      RefusalText{testing::fixtureText("unknown-type.hex"),
                                  "      ****   Zeile 14: unbekannter Satztyp   ****"},
                      RefusalText{":0100000400FB\n",
                                  "      ****   Zeile 1: Adresssatz fehlerhaft   ****"},
                      RefusalText{testing::fixtureText("tables-and-binary.hex"),
                                  "      ****   Zeile 7: keine Textdatei, keine Intel-HEX-Datei   "
                                  "****"},
                      RefusalText{testing::fixtureText("past-8200.hex"),
                                  "      ****   Zeile 2: Adresse au\xE1"
                                  "erhalb des Speichers   ****"}));

struct PartLimitCase {
    const char* name;
    const char* part;
    const char* fixture;
    const char* line;  // "" when the file loads
};

class HexLoadingPartLimit : public ::testing::TestWithParam<PartLimitCase> {};

// The image holds exactly the part's memory, so that nothing beyond it is ever sent: those
// parts do not decode the address bits above their memory, and the byte would land low.
TEST_P(HexLoadingPartLimit, RefusesDataBeyondThePartsImageNamingItsLine) {
    Loading loading(testing::fixtureText(GetParam().fixture), *findDevicePart(GetParam().part));

    const bool refused = *GetParam().line != '\0';
    EXPECT_EQ(loading.run(), refused ? LoadOutcome::refused : LoadOutcome::loaded);
    if (refused) {
        EXPECT_EQ(loading.row(9), GetParam().line);
        EXPECT_EQ(loading.presentCount(), 0);
    } else {
        EXPECT_EQ(loading.state.memoryImage.cellCount(),
                  findDevicePart(GetParam().part)->imageCells);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, HexLoadingPartLimit,
    ::testing::Values(
        // sdcc's table at 1FF0h, as31's pieces up to 1F97h: past the S51's 4 KB.
        PartLimitCase{"S51SdccTable", "at89s51", "pattern.ihx",
                      "      ****   Zeile 6: Adresse au\xE1"
                      "erhalb des Speichers   ****"},
        PartLimitCase{"S51As31Pieces", "at89s51", "tables.hex",
                      "      ****   Zeile 4: Adresse au\xE1"
                      "erhalb des Speichers   ****"},
        PartLimitCase{"S52SdccTable", "at89s52", "pattern.ihx", ""},
        // 1FFFh to 2008h: the S52 ends at 1FFFh, the default part's image at 2008h.
        PartLimitCase{"S52TopOfMemory", "at89s52", "top-of-memory.hex",
                      "      ****   Zeile 1: Adresse au\xE1"
                      "erhalb des Speichers   ****"},
        PartLimitCase{"DefaultTopOfMemory", "at89s8252", "top-of-memory.hex", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexLoading, FailedOpeningPropagatesItsError) {
    Loading loading("");
    loading.files.failOpen["PROG.HEX"] = ErrorNumber::pathNotFound;
    try {
        loading.run();
        FAIL() << "the opening did not fail";
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::pathNotFound);
    }
    EXPECT_EQ(loading.row(8), heading);
}

}  // namespace
}  // namespace pelorin
