#include "util/crc32.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace pelorin {
namespace {

std::uint32_t crcOfText(std::string_view text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return crc32(bytes);
}

// The check value of the CRC catalogue, and what Python's zlib.crc32 gives for the others (the
// last: an erased 8 KB memory).
TEST(Crc32, GivesTheCheckValuesOfTheIeeeCrc) {
    EXPECT_EQ(crcOfText("123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOfText(""), 0x00000000u);
    EXPECT_EQ(crcOfText("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    const std::vector<std::uint8_t> erased(8192, 0xFF);
    EXPECT_EQ(crc32(erased), 0xB4293435u);
}

}  // namespace
}  // namespace pelorin
