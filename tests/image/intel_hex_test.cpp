#include "image/intel_hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

std::optional<HexRecord> parse(const std::string& content) {
    return parseRecordLine(TextLine{7, content});
}

struct RecordCase {
    std::string line;
    RecordType type;
    std::uint16_t loadAddress;
    std::vector<std::uint8_t> data;
};

class IntelHexRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(IntelHexRecord, IsReadWithItsTypeAddressAndData) {
    const RecordCase& expected = GetParam();
    const std::optional<HexRecord> record = parse(expected.line);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->lineNumber, 7);
    EXPECT_EQ(record->type, expected.type);
    EXPECT_EQ(record->loadAddress, expected.loadAddress);
    EXPECT_EQ(record->data, expected.data);
}

INSTANTIATE_TEST_SUITE_P(
    Records, IntelHexRecord,
    ::testing::Values(
        RecordCase{":0300300002337A1E", RecordType::data, 0x30, {0x02, 0x33, 0x7A}},
        RecordCase{":0300300002337a1e", RecordType::data, 0x30, {0x02, 0x33, 0x7A}},
        RecordCase{":00000001FF", RecordType::endOfFile, 0, {}},
        RecordCase{":020000040000FA", RecordType::extendedLinearAddress, 0, {0x00, 0x00}},
        RecordCase{":020000021000EC", RecordType::extendedSegmentAddress, 0, {0x10, 0x00}},
        RecordCase{
            ":0400000300001234B3", RecordType::startSegmentAddress, 0, {0x00, 0x00, 0x12, 0x34}},
        RecordCase{
            ":04000005000000CD2A", RecordType::startLinearAddress, 0, {0x00, 0x00, 0x00, 0xCD}},
        RecordCase{":01FFFF00AB56", RecordType::data, 0xFFFF, {0xAB}}));

TEST(IntelHexLine, LineWithoutColonHoldsNoRecord) {
    for (const char* line : {"", "; a comment", "0300300002337A1E", "\x1A"})
        EXPECT_FALSE(parse(line).has_value()) << line;
}

struct FaultCase {
    std::string line;
    HexFault fault;
};

class IntelHexFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(IntelHexFault, RefusesTheRecordNamingItsLine) {
    try {
        parse(GetParam().line);
        FAIL() << "accepted " << GetParam().line;
    } catch (const HexFileRefused& refusal) {
        EXPECT_EQ(refusal.lineNumber(), 7);
        EXPECT_EQ(refusal.fault(), GetParam().fault);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IntelHexFault,
    ::testing::Values(FaultCase{":0300300002337A1F", HexFault::checksumMismatch},
                      FaultCase{":00000001FE", HexFault::checksumMismatch},
                      FaultCase{":03003000-F337A1E", HexFault::notHexadecimal},
                      FaultCase{":030030001G337A1E", HexFault::notHexadecimal},
                      FaultCase{":0300300002 337A1E", HexFault::notHexadecimal},
                      FaultCase{":0300300002337A1E,", HexFault::notHexadecimal},
                      FaultCase{":", HexFault::wrongLength},
                      FaultCase{":00000001F", HexFault::wrongLength},
                      FaultCase{":0300300002331E", HexFault::wrongLength},
                      FaultCase{":0300300002337A001E", HexFault::wrongLength},
                      FaultCase{":00000001", HexFault::wrongLength},
                      FaultCase{":00000006FA", HexFault::unknownRecordType},
                      FaultCase{":00000010F0", HexFault::unknownRecordType},
                      FaultCase{":0100000400FB", HexFault::malformedAddressRecord},
                      FaultCase{":03000002000000FB", HexFault::malformedAddressRecord}));

}  // namespace
}  // namespace pelorin
