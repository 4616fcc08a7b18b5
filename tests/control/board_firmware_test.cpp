#include "control/board_firmware.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "errors/exit_status.h"
#include "fakes/memory_files.h"

namespace pelorin {
namespace {

// A board's flash behind its boot loader, in pages of 8 bytes below a boot section at 40h;
// failingPage reads back with one bit off.
class FakeBootLoader : public BoardBootLoader {
public:
    std::map<std::uint32_t, std::vector<std::uint8_t>> flash;
    std::vector<std::uint32_t> written;
    std::optional<std::uint32_t> failingPage;
    bool opened = false;
    bool left = false;

    void open() override { opened = true; }
    std::string shownName() const override { return "Arduino /dev/fake, Boot-Lader 4.4"; }
    std::size_t pageSize() const override { return 8; }
    std::size_t applicationSize() const override { return 0x40; }
    void writePage(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
        written.push_back(address);
        flash[address].assign(bytes.begin(), bytes.end());
    }
    void readPage(std::uint32_t address, std::span<std::uint8_t> bytes) override {
        std::copy(flash[address].begin(), flash[address].end(), bytes.begin());
        if (address == failingPage) bytes[0] ^= 0x01;
    }
    void leave() override { left = true; }
};

struct Loading {
    int status;
    std::vector<std::string> lines;
};

Loading load(FakeBootLoader& board, const std::string& hexText) {
    testing::MemoryFiles files;
    files.files["fw.hex"] = hexText;
    Loading loading{};
    loading.status = loadBoardFirmware(board, files, "fw.hex", [&loading](const std::string& line) {
        loading.lines.push_back(line);
    });
    return loading;
}

// Bytes at 02h-03h and 11h: pages 00h, 08h and 10h are written, the one between them erased
// (FF) so that no old code stays there, what no record gives FF as well; nothing after 17h.
constexpr const char* gappedFirmware =
    ":020002001234B6\n"
    ":010011005698\n"
    ":00000001FF\n";

TEST(BoardFirmware, WritesEveryPageUpToTheLastWithDataAndLeaves) {
    FakeBootLoader board;
    const Loading loading = load(board, gappedFirmware);

    EXPECT_EQ(loading.status, exit_status::success);
    EXPECT_EQ(board.written, (std::vector<std::uint32_t>{0x00, 0x08, 0x10}));
    EXPECT_EQ(board.flash[0x00],
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(board.flash[0x08], std::vector<std::uint8_t>(8, 0xFF));
    EXPECT_EQ(board.flash[0x10][1], 0x56);
    EXPECT_TRUE(board.left);
}

TEST(BoardFirmware, APageThatReadsBackOtherwiseFailsAndStaysInTheBootLoader) {
    FakeBootLoader board;
    board.failingPage = 0x08;
    const Loading loading = load(board, gappedFirmware);

    EXPECT_EQ(loading.status, exit_status::verifyFailed);
    EXPECT_FALSE(board.left);
    ASSERT_GE(loading.lines.size(), 2u);
    EXPECT_NE(loading.lines[loading.lines.size() - 2].find("Seite bei 0008h"), std::string::npos);
}

// The boot section is the boot loader's: a file that reaches into it is refused whole as a
// HEX file, before the board is even reset.
TEST(BoardFirmware, AFileThatReachesTheBootSectionIsRefusedBeforeTheBoardOpens) {
    FakeBootLoader board;
    const Loading loading = load(board, ":01004000AA15\n:00000001FF\n");

    EXPECT_EQ(loading.status, exit_status::hexFileRefused);
    EXPECT_FALSE(board.opened);
    ASSERT_EQ(loading.lines.size(), 1u);
    EXPECT_EQ(loading.lines[0],
              "fw.hex: Zeile 1: Adresse au\xE1"
              "erhalb des Speichers");
}

}  // namespace
}  // namespace pelorin
