#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "end_to_end/child_view.h"
#include "end_to_end/program_run.h"
#include "links/sim/flash_memory_file.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::nobody;
using testing::RunDirectory;
using testing::runPiped;
using testing::TerminalRun;

// Names used up, so the run itself ends with 3 and never touches the device's memory.
const std::string namesUsedUpThenNo = "toolongname1\ntoolongname2\ntoolongname3\nn";

const std::string keptText = ":0100000055AA\r\n:00000001FF\r\n";

// A read of the simulated device's memory with data in it, from a memory file of its own (each
// run locks its memory file), on the part with the smaller memory, which reads in half the time.
testing::Environment deviceWithData(const RunDirectory& directory, const std::string& memoryFile) {
    directory.write(memoryFile, ":0100000042BD\r\n:00000001FF\r\n");
    return {{"PELORIN_SIM_FLASH", memoryFile}, {"PELORIN_DEVICE", "at89s51"}};
}

// A file written by such a read.
bool holdsTheReadData(const std::string& text) {
    try {
        return flashFromHex(text)[0] == 0x42;
    } catch (const FlashFileError&) {
        return false;
    }
}

struct stat statusOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status;
}

// A directory like /tmp: sticky, every user may write to it, owned by root.
fs::path sharedDirectory(const RunDirectory& directory) {
    const fs::path shared = directory.path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    return shared;
}

// A link that the user nobody planted in the shared directory, pointing at a file of root's.
void plantLink(const fs::path& link, const fs::path& pointsTo, uid_t owner) {
    fs::create_symlink(pointsTo, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
}

struct PlantedLinkCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    const char* setting;  // the variable that names shared/out.hex, or none for --read
    std::string shownLink;
};

void PrintTo(const PlantedLinkCase& planted, std::ostream* out) {
    *out << planted.name;
}

class PlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

// The program follows links itself, to replace a link's target and keep the link, so the
// kernel's protection (fs.protected_symlinks) never sees the link: the program keeps its rule.
TEST_P(PlantedLink, OfAnotherUserInAStickyDirectoryIsNotFollowedAndNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "the link of another user needs root to make";
    RunDirectory directory;
    sharedDirectory(directory);
    directory.write("victim.hex", keptText);
    plantLink(directory.path() / "shared/out.hex", "../victim.hex", nobody);
    testing::Environment settings;
    if (GetParam().setting) settings[GetParam().setting] = "shared/out.hex";

    const auto run = runPiped(directory, GetParam().arguments, GetParam().input, settings);
    EXPECT_EQ(run.status, 1) << run.output << run.errors;
    EXPECT_NE((run.output + run.errors)
                  .find(GetParam().shownLink + ": Link eines anderen Benutzers, nicht gefolgt"),
              std::string::npos)
        << run.output << run.errors;
    EXPECT_EQ(directory.read("victim.hex"), keptText);
    EXPECT_TRUE(fs::is_symlink(directory.path() / "shared/out.hex"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PlantedLink,
    ::testing::Values(
        PlantedLinkCase{"ReadTarget", {"--read=shared/out.hex"}, "n", nullptr, "./shared/out.hex"},
        PlantedLinkCase{"MemoryFile", {}, "", "PELORIN_SIM_FLASH", "shared/out.hex"},
        PlantedLinkCase{"Trace", {}, "", "PELORIN_TRACE", "shared/out.hex"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the kernel follows a link, so does the program: the user's own link, or one of the
// directory's owner.
TEST(PlantedLinkEndToEnd, OfTheUserOrTheDirectorysOwnerIsFollowedAndKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "a directory of another user needs root to make";
    RunDirectory directory;
    const fs::path shared = sharedDirectory(directory);
    directory.write("mine.hex", keptText);
    directory.write("theirs.hex", keptText);
    plantLink(shared / "mine.hex", "../mine.hex", 0);
    const fs::path theirs = directory.path() / "theirs";
    fs::create_directory(theirs);
    ::chmod(theirs.c_str(), 01777);
    ASSERT_EQ(::chown(theirs.c_str(), nobody, nobody), 0);
    plantLink(theirs / "out.hex", "../theirs.hex", nobody);

    for (const char* name : {"shared/mine.hex", "theirs/out.hex"}) {
        const auto run = runPiped(directory, {std::string("--read=") + name}, "n",
                                  deviceWithData(directory, "flash.hex"));
        EXPECT_EQ(run.status, 0) << name << run.output << run.errors;
        EXPECT_TRUE(fs::is_symlink(directory.path() / name)) << name;
    }
    EXPECT_TRUE(holdsTheReadData(directory.read("mine.hex")));
    EXPECT_TRUE(holdsTheReadData(directory.read("theirs.hex")));
}

// A run that wants to write what another run writes is refused at once; the first run's file
// is its own.
TEST(ReadTargetEndToEnd, IsLockedWhileWrittenSoASecondRunIsRefused) {
    RunDirectory directory;
    TerminalRun first(directory, {"--read=backup.hex"}, deviceWithData(directory, "first.hex"));
    // The read of the whole memory takes seconds; the target is held from before it begins.
    ASSERT_TRUE(first.waitFor("backup.hex gelesen")) << first.output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!directory.holds("backup.hex") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const auto second =
        runPiped(directory, {"--read=backup.hex"}, "n", deviceWithData(directory, "second.hex"));
    EXPECT_EQ(second.status, 1) << second.output << second.errors;
    EXPECT_NE(second.output.find("Zugriff nicht gestattet"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("backup.hex wird von einem anderen Lauf geschrieben"),
              std::string::npos)
        << second.output;

    ASSERT_TRUE(first.waitFor("Terminalprogramm")) << first.output;
    first.type("n");
    EXPECT_EQ(first.finish(), 0) << first.output;
    EXPECT_TRUE(holdsTheReadData(directory.read("backup.hex")));
}

// A read that fails leaves no file where none was, though the name was held meanwhile.
TEST(ReadTargetEndToEnd, FailedReadLeavesNoFileWhereNoneWas) {
    RunDirectory directory;
    const auto run = runPiped(directory, {"--read=backup.hex"}, "n",
                              {{"PELORIN_DEVICE", "at89s52"}, {"PELORIN_SIM_FAULT", "absent"}});
    EXPECT_EQ(run.status, 2) << run.output << run.errors;
    EXPECT_FALSE(directory.holds("backup.hex"));
    for (const fs::directory_entry& entry : fs::directory_iterator(directory.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".backup.hex")) << entry.path();
}

// A name is found in any case, as on DOS, but an output is written under the name as given.
TEST(ReadTargetEndToEnd, IsWrittenUnderTheNameAsGivenBesideOneInAnotherCase) {
    RunDirectory directory;
    directory.write("BACKUP.HEX", keptText);
    const auto run =
        runPiped(directory, {"--read=backup.hex"}, "n", deviceWithData(directory, "flash.hex"));
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(directory.read("BACKUP.HEX"), keptText);
    EXPECT_TRUE(holdsTheReadData(directory.read("backup.hex")));
}

// Root's output over another user's set-user-ID file stays that user's; a user who can't
// give a file to its owner gets it without the set-ID bits.
TEST(ReplacedFileEndToEnd, KeepsItsOwnerOrLosesItsSetIdBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root to make";
    RunDirectory directory;
    directory.write("theirs.hex", keptText);
    const fs::path theirs = directory.path() / "theirs.hex";
    ASSERT_EQ(::chown(theirs.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 04755), 0);
    const auto byRoot =
        runPiped(directory, {"--read=theirs.hex"}, "n", deviceWithData(directory, "flash.hex"));
    EXPECT_EQ(byRoot.status, 0) << byRoot.output << byRoot.errors;
    EXPECT_EQ(statusOf(theirs).st_uid, nobody);
    EXPECT_EQ(statusOf(theirs).st_gid, nobody);
    EXPECT_EQ(statusOf(theirs).st_mode & 07777, 04755u);

    // The user nobody, in a directory of its own, over a set-ID file of root's it may write.
    ASSERT_EQ(::chown(directory.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown((directory.path() / "Pelorin.par").c_str(), nobody, nobody), 0);
    directory.write("roots.hex", keptText);
    const fs::path roots = directory.path() / "roots.hex";
    ASSERT_EQ(::chmod(roots.c_str(), 06777), 0);
    const testing::Environment device = deviceWithData(directory, "nobodys.hex");
    ASSERT_EQ(::chown((directory.path() / "nobodys.hex").c_str(), nobody, nobody), 0);
    const auto byNobody =
        runPiped(directory, {"--read=roots.hex"}, "n", device, [] { testing::becomeNobody(); });
    EXPECT_EQ(byNobody.status, 0) << byNobody.output << byNobody.errors;
    EXPECT_EQ(statusOf(roots).st_uid, nobody);
    EXPECT_EQ(statusOf(roots).st_mode & 07777, 0777u);
}

// A parameter file whose count was edited is removed and written anew: where it is a link, the
// link's target is, and the link stays.
TEST(ParameterFileEndToEnd, LinkWithAWrongCheckNumberKeepsItsLinkAndGetsANewTarget) {
    RunDirectory directory;
    fs::create_directory(directory.path() / "kept");
    fs::remove(directory.path() / "Pelorin.par");
    directory.write("kept/params", " 1 \r\n 600000 \r\n 1 \r\n");
    fs::create_symlink("kept/params", directory.path() / "Pelorin.par");
    const auto run = runPiped(directory, {}, namesUsedUpThenNo);
    EXPECT_EQ(run.status, 3) << run.output << run.errors;
    EXPECT_TRUE(fs::is_symlink(directory.path() / "Pelorin.par"));
    EXPECT_TRUE(directory.read("kept/params").starts_with(" 1 \r\n"))
        << directory.read("kept/params");
    EXPECT_NE(directory.read("kept/params"), " 1 \r\n 600000 \r\n 1 \r\n");
}

// A run may open the memory file just before another run replaces it by rename, and get its
// lock on the old file once that run is done. strace holds the run between its open() and its
// flock() while the file is replaced, as another run's end would.
TEST(MemoryFileEndToEnd, ReplacedBetweenOpenAndLockIsOpenedAnewNotWrittenBackStale) {
    RunDirectory directory;
    const auto heldBeforeTheLock = testing::underStrace(
        directory, {{"PELORIN_SIM_FLASH", "flash.hex"}}, "flock:delay_enter=1500000:when=1");
    if (!heldBeforeTheLock) GTEST_SKIP() << "strace is not installed";
    directory.write("flash.hex", keptText);
    const std::string replaced = ":01000000AA55\r\n:00000001FF\r\n";
    directory.write("replacement", replaced);
    std::thread replace([&directory] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        fs::rename(directory.path() / "replacement", directory.path() / "flash.hex");
    });
    const auto run = runPiped(directory, {}, namesUsedUpThenNo, {}, *heldBeforeTheLock);
    replace.join();
    EXPECT_EQ(run.status, 3) << run.output << run.errors;
    EXPECT_EQ(flashFromHex(directory.read("flash.hex")), flashFromHex(replaced));
}

}  // namespace
}  // namespace pelorin
