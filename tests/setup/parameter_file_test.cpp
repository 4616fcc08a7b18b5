#include "setup/parameter_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "errors/numbered_error.h"
#include "fakes/file_bytes.h"
#include "fakes/memory_files.h"

namespace pelorin {
namespace {

const std::string fileName = "Pelorin.par";
const std::string comment =
    "1.Zeile: LPTx, 2.Zeile: Z\x84hlergebnis f\x81r 5s, 3.Zeile Kontollzahl\r\n";

// Stands for a count that the reading did not touch.
constexpr std::int32_t untouchedCount = -12345;

std::string fixtureBytes(const std::string& name) {
    return testing::sourceFileBytes("tests/setup/fixtures/" + name);
}

// A valid file, its comment line run on to the given size.
std::string paddedTo(std::size_t size) {
    std::string file = " 1 \r\n 500000 \r\n 71428 \r\n" + comment;
    file.resize(size, 'x');
    return file;
}

struct ReadingCase {
    const char* description;
    std::optional<std::string> file;  // none: there is no file
    std::int16_t commandLinePort;
    bool parameterOk;
    std::int16_t lptNumber;
    std::int32_t calibrationCount;
    bool fileDeleted;
};

class ParameterFileReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ParameterFileReading, TakesWhatAnAcceptedFileHolds) {
    const ReadingCase& course = GetParam();
    testing::MemoryFiles files;
    if (course.file) files.files[fileName] = *course.file;
    RunState state;
    state.lptNumber = course.commandLinePort;
    state.calibrationCount = untouchedCount;

    readParameterFile(files, state);

    EXPECT_EQ(state.parameterOk, course.parameterOk);
    EXPECT_EQ(state.lptNumber, course.lptNumber);
    EXPECT_EQ(state.calibrationCount, course.calibrationCount);
    EXPECT_EQ(files.removed.count(fileName) == 1, course.fileDeleted);
    if (course.file && !course.fileDeleted) {
        EXPECT_EQ(files.files[fileName], *course.file);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ParameterFile, ParameterFileReading,
    ::testing::Values(
        ReadingCase{"no file", std::nullopt, 0, 0, 0, untouchedCount, false},
        ReadingCase{"valid file", " 1 \r\n 500000 \r\n 71428 \r\n" + comment, 0, 1, 1, 500000,
                    false},
        ReadingCase{"port from the command line wins", " 1 \r\n 500000 \r\n 71428 \r\n" + comment,
                    2, 1, 2, 500000, false},
        ReadingCase{"check does not match the count", " 1 \r\n 600000 \r\n 71428 \r\n" + comment, 0,
                    0, 0, untouchedCount, true},
        ReadingCase{"port 3", " 3 \r\n 500000 \r\n 71428 \r\n" + comment, 0, 0, 0, untouchedCount,
                    false},
        ReadingCase{"port 0", " 0 \r\n 500000 \r\n 71428 \r\n", 0, 0, 0, untouchedCount, false},
        ReadingCase{"word for the port", "LPT1\r\n 500000 \r\n 71428 \r\n", 0, 0, 0, untouchedCount,
                    false},
        ReadingCase{"number too large for the port line", " 500000 \r\n 500000 \r\n 71428 \r\n", 0,
                    0, 0, untouchedCount, false},
        // Count and check stay 0 and match, so the port is taken; the count is measured anew.
        ReadingCase{"only line 1", " 2 \r\n", 0, 0, 2, 0, false},
        // The word reads as 0 without failure and matches the check 0, but a count of 0 would
        // make every delay vanish: the time base is measured anew.
        ReadingCase{"word for the count", " 1 \r\n viel \r\n 0 \r\n" + comment, 0, 0, 1, 0, false},
        ReadingCase{"negative count", " 2 \r\n-7 \r\n-1 \r\n" + comment, 0, 0, 2, -7, false},
        ReadingCase{"smallest useful count", " 2 \r\n 1 \r\n 0 \r\n" + comment, 0, 1, 2, 1, false},
        // The failed count read consumes its line, so the check comes from line 3 and does not
        // match the count 0.
        ReadingCase{"count too large for 32 bits", " 1 \r\n 9999999999 \r\n 5 \r\n" + comment, 0, 0,
                    0, untouchedCount, true},
        ReadingCase{"numbers on one line", "2,500000 71428", 0, 1, 2, 500000, false},
        ReadingCase{"lines ended by CR alone", "1\r500000\r71428\r", 0, 1, 1, 500000, false},
        ReadingCase{"numbers beyond a mark 0x1A", " 1 \r\n\x1A 500000 \r\n 71428 \r\n", 0, 0, 1, 0,
                    false},
        // Some 80 bytes as written; beyond 4 KB it is no parameter file, whatever it begins with.
        ReadingCase{"valid lines in a file of 4 KB", paddedTo(4096), 0, 1, 1, 500000, false},
        ReadingCase{"valid lines in a larger file", paddedTo(4097), 0, 0, 0, untouchedCount,
                    false}));

TEST(ParameterFile, FailedDeletionAndAMissingFileAreAbsorbed) {
    testing::MemoryFiles files;
    files.files[fileName] = " 1 \r\n 600000 \r\n 71428 \r\n";
    files.failRemove[fileName] = ErrorNumber::pathFileAccessError;
    RunState state;
    ASSERT_NO_THROW(readParameterFile(files, state));
    EXPECT_FALSE(state.parameterOk);

    files.failOpen[fileName] = ErrorNumber::fileNotFound;
    state.calibrationCount = untouchedCount;
    ASSERT_NO_THROW(readParameterFile(files, state));
    EXPECT_FALSE(state.parameterOk);
    EXPECT_EQ(state.calibrationCount, untouchedCount);
}

class UnreadableParameterFile : public ::testing::TestWithParam<ErrorNumber> {};

// A file that is there and can't be read is no missing file: measuring again and replacing it
// on every run would hide why.
TEST_P(UnreadableParameterFile, ReachesTheErrorReport) {
    testing::MemoryFiles files;
    files.files[fileName] = " 1 \r\n 600000 \r\n 85714 \r\n";
    files.failOpen[fileName] = GetParam();
    RunState state;
    try {
        readParameterFile(files, state);
        FAIL() << "absorbed";
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, UnreadableParameterFile,
                         ::testing::Values(ErrorNumber::permissionDenied,
                                           ErrorNumber::pathFileAccessError,
                                           ErrorNumber::tooManyFiles, ErrorNumber::deviceIoError));

TEST(ParameterFile, WritesTheFourLinesByteForByte) {
    testing::MemoryFiles files;
    RunState state;
    state.lptNumber = 1;
    state.calibrationCount = 500000;
    writeParameterFile(files, state);
    EXPECT_EQ(files.files[fileName], fixtureBytes("lpt1_count500000.par"));
}

TEST(ParameterFile, CheckNumberIsTheCountDividedBySevenTruncated) {
    const struct {
        std::int32_t count;
        const char* countAndCheck;
    } cases[] = {{0, " 0 \r\n 0 \r\n"},
                 {6, " 6 \r\n 0 \r\n"},
                 {7, " 7 \r\n 1 \r\n"},
                 {-500000, "-500000 \r\n-71428 \r\n"},
                 {2147483647, " 2147483647 \r\n 306783378 \r\n"},
                 {-2147483647 - 1, "-2147483648 \r\n-306783378 \r\n"}};
    for (const auto& testCase : cases) {
        testing::MemoryFiles files;
        RunState state;
        state.lptNumber = 2;
        state.calibrationCount = testCase.count;
        writeParameterFile(files, state);
        EXPECT_EQ(files.files[fileName], " 2 \r\n" + std::string(testCase.countAndCheck) + comment);

        RunState reread;
        readParameterFile(files, reread);
        EXPECT_EQ(reread.lptNumber, 2);
        EXPECT_EQ(reread.calibrationCount, testCase.count);
        EXPECT_EQ(reread.parameterOk, testCase.count >= 1);
    }
}

// Stations that start together in one directory all wrote the file, and all but one were
// refused for it; a write that would not change it is no write at all.
TEST(ParameterFile, FileThatHoldsTheTextAlreadyIsNotWritten) {
    testing::MemoryFiles files;
    files.files[fileName] = fixtureBytes("lpt1_count500000.par");
    files.failWrite[fileName] = ErrorNumber::diskFull;
    RunState state;
    state.lptNumber = 1;
    state.calibrationCount = 500000;
    EXPECT_NO_THROW(writeParameterFile(files, state));
    EXPECT_EQ(files.files[fileName], fixtureBytes("lpt1_count500000.par"));

    files.files[fileName] = " 1 \r\n 500000 \r\n 71428 \r\n";  // as good to read, not the same
    files.failWrite.clear();
    writeParameterFile(files, state);
    EXPECT_EQ(files.files[fileName], fixtureBytes("lpt1_count500000.par"));
}

TEST(ParameterFile, FailedWriteLeavesTheOldFileAndReachesTheErrorReport) {
    testing::MemoryFiles files;
    const std::string oldFile = fixtureBytes("lpt1_count500000.par");
    files.files[fileName] = oldFile;
    files.failWrite[fileName] = ErrorNumber::diskFull;
    RunState state;
    state.lptNumber = 2;
    state.calibrationCount = 700000;
    try {
        writeParameterFile(files, state);
        FAIL() << "no error raised";
    } catch (const NumberedError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::diskFull);
    }
    EXPECT_EQ(files.files[fileName], oldFile);
}

}  // namespace
}  // namespace pelorin
