#include "links/sim/kept_memory_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "end_to_end/private_mount.h"
#include "fakes/file_bytes.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

FlashMemory memoryWith(std::uint16_t address, std::uint8_t value) {
    FlashMemory memory = erasedFlash();
    memory[address] = value;
    return memory;
}

// The message of the refusal, or "" when the file was taken.
std::string refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FlashFileError& error) {
        return error.what();
    }
    return "";
}

// Each test gets a directory of its own.
class KeptMemory : public ::testing::Test {
protected:
    KeptMemory() {
        directory_ = fs::temp_directory_path() /
                     ("pelorin-kept-" + std::to_string(getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory_);
        fs::create_directories(directory_ / "real");
    }
    ~KeptMemory() override { fs::remove_all(directory_); }

    fs::path path(const std::string& relative) const { return directory_ / relative; }
    void put(const std::string& relative, const std::string& bytes) const {
        std::ofstream(path(relative), std::ios::binary) << bytes;
    }
    std::string contents(const std::string& relative) const {
        return testing::fileBytes(path(relative));
    }
    std::set<std::string> names(const std::string& relative) const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(path(relative)))
            found.insert(entry.path().filename());
        return found;
    }

    fs::path directory_;
};

TEST_F(KeptMemory, LinkedFileIsReplacedWhereItLiesAndTheLinkStays) {
    put("real/flash.hex", flashToHex(memoryWith(0x10, 0x42)));
    fs::create_symlink("real/flash.hex", path("flash.hex"));
    KeptMemoryFile file(path("flash.hex"));
    EXPECT_EQ(file.kept().memory, memoryWith(0x10, 0x42));
    file.write({memoryWith(0x20, 0x43)});
    EXPECT_TRUE(fs::is_symlink(path("flash.hex")));
    EXPECT_EQ(contents("real/flash.hex"), flashToHex(memoryWith(0x20, 0x43)));
    EXPECT_EQ(names("real"), std::set<std::string>{"flash.hex"});
}

TEST_F(KeptMemory, LinkToAMissingFileCreatesItWhereTheLinkPoints) {
    fs::create_symlink("real/new.hex", path("flash.hex"));
    KeptMemoryFile file(path("flash.hex"));
    EXPECT_EQ(file.kept().memory, memoryWith(0, 0xFF));
    EXPECT_TRUE(fs::is_regular_file(path("real/new.hex")));
    file.write({memoryWith(0, 0x01)});
    EXPECT_TRUE(fs::is_symlink(path("flash.hex")));
    EXPECT_EQ(contents("real/new.hex"), flashToHex(memoryWith(0, 0x01)));
}

TEST_F(KeptMemory, ReplacedFileKeepsItsPermissionBits) {
    put("flash.hex", "");
    fs::permissions(path("flash.hex"), fs::perms(0600));
    KeptMemoryFile(path("flash.hex")).write({memoryWith(0, 0x01)});
    EXPECT_EQ(fs::status(path("flash.hex")).permissions(), fs::perms(0600));
}

// A second run with the same file would have read the memory before the first wrote it back.
TEST_F(KeptMemory, SecondRunIsRefusedWhileTheFirstHoldsTheFile) {
    {
        KeptMemoryFile first(path("flash.hex"));
        EXPECT_EQ(refusalOf([&] { KeptMemoryFile second(path("flash.hex")); }),
                  "von einem anderen Lauf belegt, der sie gesperrt h\x84lt");
        first.write({memoryWith(0x30, 0x44)});
    }
    EXPECT_EQ(KeptMemoryFile(path("flash.hex")).kept().memory, memoryWith(0x30, 0x44));
}

TEST_F(KeptMemory, FileLargerThanAnyMemoryFileIsRefused) {
    put("flash.hex", "");
    fs::resize_file(path("flash.hex"), 2 << 20);
    EXPECT_EQ(refusalOf([&] { KeptMemoryFile file(path("flash.hex")); }),
              "gr\x94\xE1"
              "er als jede Speicherdatei");
}

TEST_F(KeptMemory, MissingDirectoryIsRefusedAtTheStart) {
    EXPECT_EQ(refusalOf([&] { KeptMemoryFile file(path("gone/flash.hex")); }),
              "das Verzeichnis " + path("gone").string() + " gibt es nicht");
}

// Root may write anywhere but on a read-only mount.
TEST_F(KeptMemory, ReadOnlyDirectoryIsRefusedAtTheStart) {
    put("real/flash.hex", flashToHex(memoryWith(0, 0x01)));
    const testing::PrivateMount readOnly(path("real"), testing::PrivateMount::Kind::readOnly);
    if (!readOnly.mounted()) GTEST_SKIP() << readOnly.failure();
    for (const char* name : {"real/flash.hex", "real/new.hex"})
        EXPECT_EQ(refusalOf([&] { KeptMemoryFile file(path(name)); }),
                  "nicht schreibbar (Pfad-/Datei-Zugriffsfehler)")
            << name;
}

struct SpecialCase {
    const char* label;
    std::function<fs::path(const fs::path& directory)> make;  // returns the name to use
    std::string refusal;
    fs::file_type staysAs;
};

void PrintTo(const SpecialCase& special, std::ostream* out) {
    *out << special.label;
}

class SpecialMemoryFile : public KeptMemory, public ::testing::WithParamInterface<SpecialCase> {};

// Nothing is opened that could wait or read without end, and nothing is replaced.
TEST_P(SpecialMemoryFile, IsRefusedAndStaysAsItWas) {
    const fs::path name = GetParam().make(directory_);
    EXPECT_EQ(refusalOf([&] { KeptMemoryFile file(name); }), GetParam().refusal);
    EXPECT_EQ(fs::symlink_status(name).type(), GetParam().staysAs);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialMemoryFile,
    ::testing::Values(
        SpecialCase{"DevNull", [](const fs::path&) { return fs::path("/dev/null"); },
                    "ist ein Ger\x84t, keine Speicherdatei", fs::file_type::character},
        SpecialCase{"LinkToDevZero",
                    [](const fs::path& directory) {
                        fs::create_symlink("/dev/zero", directory / "flash.hex");
                        return directory / "flash.hex";
                    },
                    "ist ein Ger\x84t, keine Speicherdatei", fs::file_type::symlink},
        SpecialCase{"FifoWithoutWriter",
                    [](const fs::path& directory) {
                        ::mkfifo((directory / "flash.hex").c_str(), 0600);
                        return directory / "flash.hex";
                    },
                    "ist eine FIFO (benannte Pipe), keine Speicherdatei", fs::file_type::fifo},
        SpecialCase{"Directory", [](const fs::path& directory) { return directory / "real"; },
                    "ist ein Verzeichnis, keine Speicherdatei", fs::file_type::directory},
        SpecialCase{"LinkLoop",
                    [](const fs::path& directory) {
                        fs::create_symlink("loop", directory / "flash.hex");
                        fs::create_symlink("flash.hex", directory / "loop");
                        return directory / "flash.hex";
                    },
                    "ist ein Kreis symbolischer Links, keine Speicherdatei",
                    fs::file_type::symlink}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace pelorin
