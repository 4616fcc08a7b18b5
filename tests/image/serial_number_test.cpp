#include "image/serial_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/file_bytes.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"
#include "image/image_checksum.h"

namespace pelorin {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FormatCase {
    SerialNumberPlace place;
    std::uint64_t number;
    Bytes bytes;
    std::uint64_t largest;
};

class SerialFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SerialFormats, GiveTheNumbersBytesAndTheLargestThatFits) {
    const FormatCase& example = GetParam();
    EXPECT_EQ(serialNumberBytes(example.place, example.number), example.bytes);
    EXPECT_EQ(largestSerialNumber(example.place), example.largest);
}

constexpr auto binary = SerialFormat::binary;
constexpr auto ascii = SerialFormat::ascii;

INSTANTIATE_TEST_SUITE_P(
    BinaryAndAscii, SerialFormats,
    ::testing::Values(
        FormatCase{{0, 1, binary}, 0xFF, {0xFF}, 0xFF},
        FormatCase{{0, 2, binary}, 0x1234, {0x12, 0x34}, 0xFFFF},
        FormatCase{{0, 4, binary}, 1, {0, 0, 0, 1}, 0xFFFFFFFF},
        FormatCase{
            {0, 8, binary}, 0x0102030405060708, {1, 2, 3, 4, 5, 6, 7, 8}, 0xFFFFFFFFFFFFFFFF},
        FormatCase{{0, 1, ascii}, 7, {'7'}, 9},
        FormatCase{{0, 5, ascii}, 42, {'0', '0', '0', '4', '2'}, 99999},
        FormatCase{{0, 8, ascii}, 12345678, {'1', '2', '3', '4', '5', '6', '7', '8'}, 99999999}));

TEST(SerialNumberStamp, FillsThePlaceAsADataRecordWould) {
    MemoryImage image;
    stampSerialNumber(image, {0x1FFE, 2, binary}, 0xABCD);
    EXPECT_TRUE(image.present[0x1FFE] && image.present[0x1FFF]);
    EXPECT_EQ(image.value[0x1FFE], 0xAB);
    EXPECT_EQ(image.value[0x1FFF], 0xCD);
    EXPECT_FALSE(image.present[0x1FFD] || image.present[0x2000]);
}

TEST(SerialNumberPlaceCheck, NamesTheAddressesThatHoldDataAlready) {
    MemoryImage image;
    image.store(0x101, 0x00);
    image.store(0x103, 0x00);
    image.store(0x104, 0x00);
    EXPECT_EQ(occupiedAddresses(image, {0x100, 4, ascii}),
              (std::vector<std::uint16_t>{0x101, 0x103}));
    EXPECT_TRUE(occupiedAddresses(image, {0x105, 8, binary}).empty());
    EXPECT_TRUE(occupiedAddresses(image, {0x2000, 8, binary}).empty());  // past the cells too
}

// srec_cat examples/blinker.hex -intel -fill 0xFF 0 0x2000 -o - -binary | python3 -c
// "import sys, zlib; print(hex(zlib.crc32(sys.stdin.buffer.read())))" prints 0x46505e69.
TEST(ProgrammedCrc, IsTheCrcOfTheMemoryWithErasedCellsAsSrecCatFillsThem) {
    testing::TextInput input(testing::sourceFileBytes("examples/blinker.hex"));
    MemoryImage image = readHexImage(input);
    EXPECT_EQ(programmedCrc32(image, 8192), 0x46505E69u);
    image.store(0x2000, 0x55);  // past the memory: not programmed, not counted
    EXPECT_EQ(programmedCrc32(image, 8192), 0x46505E69u);
    stampSerialNumber(image, {0x1FF0, 2, binary}, 1);
    EXPECT_NE(programmedCrc32(image, 8192), 0x46505E69u);
}

}  // namespace
}  // namespace pelorin
