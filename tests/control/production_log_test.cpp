#include "control/production_log.h"

#include <gtest/gtest.h>

#include "fakes/memory_files.h"

namespace pelorin {
namespace {

using testing::MemoryFiles;

struct TimeCase {
    WallTime time;
    const char* text;
};

class IsoTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IsoTimes, AreTheLocalTimeWithItsOffset) {
    EXPECT_EQ(isoLocalTime(GetParam().time), GetParam().text);
}

// 1710408413 is 2024-03-14 09:26:53 UTC.
INSTANTIATE_TEST_SUITE_P(
    Moments, IsoTimes,
    ::testing::Values(TimeCase{{0.0, 0}, "1970-01-01T00:00:00+00:00"},
                      TimeCase{{1710408413.75, 0}, "2024-03-14T09:26:53+00:00"},
                      TimeCase{{1710408413.0, 3600}, "2024-03-14T10:26:53+01:00"},
                      TimeCase{{1710408413.0, -9 * 3600 - 1800}, "2024-03-13T23:56:53-09:30"},
                      TimeCase{{1709251199.0, 20700}, "2024-03-01T05:44:59+05:45"},
                      TimeCase{{1709164800.0, 0}, "2024-02-29T00:00:00+00:00"}));

ChipRecord sampleRecord() {
    ChipRecord record;
    record.started = {1710408413.0, 3600};
    record.seconds = 12.34;
    record.serialNumber = 17;
    record.part = "AT89S52";
    record.signature = "1E 52 06";
    record.hexFileName = "PROG.HEX";
    record.crc = 0x0046505E;
    record.result = "ok";
    return record;
}

TEST(LogLine, HoldsTheFieldsInTheHeadersOrder) {
    EXPECT_EQ(logLine(sampleRecord()),
              "2024-03-14T10:26:53+01:00,17,AT89S52,1E 52 06,PROG.HEX,0046505E,ok,12.3\r\n");
}

// The reasons come from the screen in code page 437 and hold commas.
TEST(LogLine, QuotesFieldsWithCommasOrQuotesAndWritesUtf8) {
    ChipRecord record = sampleRecord();
    record.serialNumber.reset();
    record.signature = "";
    record.hexFileName = "C:\\A\"B.HEX";
    record.result =
        "refused: Keine Antwort: Verdrahtung, Versorgung, Quarz pr\x81"
        "fen";
    EXPECT_EQ(logLine(record),
              "2024-03-14T10:26:53+01:00,,AT89S52,,\"C:\\A\"\"B.HEX\",0046505E,"
              "\"refused: Keine Antwort: Verdrahtung, Versorgung, Quarz pr\xC3\xBC"
              "fen\",12.3\r\n");
}

TEST(LogFile, GetsItsHeaderWhenNewAndOneLineForEachChipInATurnOfItsOwn) {
    MemoryFiles files;
    appendToLog(files, "RUN.CSV", sampleRecord());
    appendToLog(files, "RUN.CSV", sampleRecord());
    const std::string line = logLine(sampleRecord());
    EXPECT_EQ(files.files["RUN.CSV"],
              "time,serial,part,signature,file,crc32,result,seconds\r\n" + line + line);
    EXPECT_EQ(files.turns["RUN.CSV"], 2);
}

TEST(LogFile, BeginsANewLineAfterOneThatWasCutShort) {
    MemoryFiles files;
    const std::string cut = "time,serial,part,signature,file,crc32,result,seconds\r\n2024-03-14T1";
    files.files["RUN.CSV"] = cut;
    appendToLog(files, "RUN.CSV", sampleRecord());
    EXPECT_EQ(files.files["RUN.CSV"], cut + "\r\n" + logLine(sampleRecord()));
}

}  // namespace
}  // namespace pelorin
