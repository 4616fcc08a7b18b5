#include "image/hex_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "errors/numbered_error.h"
#include "fakes/memory_files.h"
#include "image/hex_fixtures.h"
#include "image/hex_image.h"

namespace pelorin {
namespace {

std::vector<std::uint8_t> erasedMemory(std::size_t size) {
    return std::vector<std::uint8_t>(size, 0xFF);
}

TEST(HexWriter, SixteenByteRecordsLeaveOutErasedOnesAndEndWithTheEndOfFileRecord) {
    std::vector<std::uint8_t> memory = erasedMemory(0x2000);
    memory[0x0000] = 0x02;
    memory[0x0011] = 0x00;  // a 00 is data like any other
    memory[0x1FFF] = 0x5A;
    EXPECT_EQ(hexTextOfMemory(memory),
              ":1000000002FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFD\r\n"
              ":10001000FF00FFFFFFFFFFFFFFFFFFFFFFFFFFFFEF\r\n"
              ":101FF000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5A96\r\n"
              ":00000001FF\r\n");
    EXPECT_EQ(hexTextOfMemory(erasedMemory(0x1000)), ":00000001FF\r\n");
}

// What the writer makes, the program's own reader reads back: an sdcc program's image, as
// the device would hold it (a cell the file leaves out is erased, FF).
TEST(HexWriter, ReaderGivesBackTheImageOfAToolchainFile) {
    const MemoryImage dumped = testing::imageOfHexDump(testing::fixtureText("pattern.ihx.dump"));
    std::vector<std::uint8_t> memory = erasedMemory(0x2000);
    for (std::size_t address = 0; address < memory.size(); ++address)
        if (dumped.present[address]) memory[address] = dumped.value[address];
    testing::TextInput written(hexTextOfMemory(memory));
    const MemoryImage back = readHexImage(written);
    for (std::size_t address = 0; address < memory.size(); ++address)
        EXPECT_EQ(back.present[address] ? back.value[address] : 0xFF, memory[address]) << address;
}

TEST(HexWriter, FileTakesTheNameOnlyWhenWholeAndAFailedWriteKeepsTheOldOne) {
    testing::MemoryFiles files;
    files.files["BACK.HEX"] = "old";
    std::vector<std::uint8_t> memory = erasedMemory(0x1000);
    memory[0] = 0x12;
    writeHexFile(*files.createForWriting("BACK.HEX"), memory);
    const std::string first = files.files["BACK.HEX"];
    EXPECT_EQ(first, hexTextOfMemory(memory));

    files.failWrite["BACK.HEX"] = ErrorNumber::diskFull;
    memory[0] = 0x34;
    EXPECT_THROW(writeHexFile(*files.createForWriting("BACK.HEX"), memory), NumberedError);
    EXPECT_EQ(files.files["BACK.HEX"], first);
}

}  // namespace
}  // namespace pelorin
