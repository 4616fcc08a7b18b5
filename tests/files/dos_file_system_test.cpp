#include "files/dos_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <system_error>

#include "errors/numbered_error.h"
#include "fakes/file_bytes.h"
#include "files/dos_file_errors.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

std::optional<ErrorNumber> errorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const NumberedError& error) {
        return error.number();
    }
    return std::nullopt;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int time = 0; time < times; ++time) text += piece;
    return text;
}

std::string readAll(InputFile& input) {
    std::string bytes;
    char buffer[3];  // smaller than the files, so that reading takes several calls
    while (const std::size_t count = input.read(buffer, sizeof buffer)) bytes.append(buffer, count);
    return bytes;
}

// Permission checks do not apply to root, which CI runs as.
bool permissionsApply() {
    return ::geteuid() != 0;
}

fs::path freshDirectory() {
    std::string pattern = (fs::temp_directory_path() / "pelorin-files-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category());
    return pattern;
}

// A fresh directory for each test, removed with everything in it afterwards.
class DosFiles : public ::testing::Test {
protected:
    ~DosFiles() override {
        std::error_code linkLoop;
        for (const auto& entry : fs::recursive_directory_iterator(directory_))
            if (entry.is_directory(linkLoop))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(directory_);
    }

    void put(const std::string& relative, const std::string& bytes) {
        fs::create_directories((directory_ / relative).parent_path());
        std::ofstream(directory_ / relative, std::ios::binary) << bytes;
    }
    std::string contents(const std::string& relative) const {
        return testing::fileBytes(directory_ / relative);
    }
    std::set<std::string> names(const std::string& relative = ".") const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory_ / relative))
            found.insert(entry.path().filename());
        return found;
    }
    void write(const std::string& dosName, const std::string& bytes) {
        auto output = files_.createForWriting(dosName);
        output->write(bytes);
        output->commit();
    }

    const fs::path directory_ = freshDirectory();
    DosFileSystem files_{directory_};
};

struct LookupCase {
    std::vector<std::string> filesOnDisk;  // each holds its own path, so a read tells which
    std::string dosName;
    std::string expectedFile;                                 // empty when the opening fails
    std::optional<ErrorNumber> expectedError = std::nullopt;  // none when the file opens
};

void PrintTo(const LookupCase& lookup, std::ostream* out) {
    *out << '"' << lookup.dosName << '"';
}

class DosFileLookup : public DosFiles, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(DosFileLookup, OpensTheFileThatDosWouldOpenOrRaisesItsNumber) {
    for (const std::string& file : GetParam().filesOnDisk) put(file, file);
    // The opening itself must fail: the file dialogue only opens a file to see that it is there.
    std::unique_ptr<InputFile> input;
    EXPECT_EQ(errorNumberOf([&] { input = files_.openForReading(GetParam().dosName); }),
              GetParam().expectedError);
    EXPECT_EQ(input ? readAll(*input) : "", GetParam().expectedFile);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DosFileLookup,
    ::testing::Values(
        LookupCase{{"prog.hex"}, "PROG.HEX", "prog.hex"},
        LookupCase{{"WORK/prog.hex"}, "work\\Prog.Hex", "WORK/prog.hex"},
        // A name with "/" is a Linux path: as given, case and all, "\\" and "C:" in the name.
        LookupCase{{"WORK/SUB/a.hex"}, "WORK/SUB/a.hex", "WORK/SUB/a.hex"},
        LookupCase{{"WORK/SUB/a.hex"}, "./WORK/../WORK/SUB/a.hex", "WORK/SUB/a.hex"},
        LookupCase{{"WORK/SUB/a.hex"}, "work/sub/A.HEX", "", ErrorNumber::pathNotFound},
        LookupCase{{"WORK/SUB/a.hex"}, "WORK/SUB/A.HEX", "", ErrorNumber::fileNotFound},
        LookupCase{{"WORK/SUB/a.hex"}, "C:WORK/SUB\\a.hex", "", ErrorNumber::pathNotFound},
        LookupCase{{"WORK/a\\b.hex"}, "WORK/a\\b.hex", "WORK/a\\b.hex"},
        LookupCase{{"prüfung.hex"},
                   "PR\x9A"
                   "FUNG.HEX",
                   "prüfung.hex"},
        LookupCase{{"prog.hex", "Prog.hex"}, "Prog.hex", "Prog.hex"},
        LookupCase{{"prog.hex", "Prog.hex"},
                   "PROG.HEX",
                   "",
                   ErrorNumber::fileNotFound},  // two candidates, no choice
        LookupCase{{}, "MISSING.HEX", "", ErrorNumber::fileNotFound},
        LookupCase{{}, "NODIR\\PROG.HEX", "", ErrorNumber::pathNotFound},
        LookupCase{{"prog.hex"},
                   "PROG.HEX\\PROG.HEX",
                   "",
                   ErrorNumber::pathNotFound},  // a file where a directory is
        LookupCase{{"WORK/prog.hex"}, "WORK", "", ErrorNumber::badFileName},
        LookupCase{{}, "", "", ErrorNumber::badFileName},
        // Long names: every component is looked up while the path is short enough to exist.
        LookupCase{{"WORK/SUB/a.hex"},
                   repeated(".\\", 1000) + "work\\" + repeated("..\\WORK\\", 100) + "sub\\A.HEX",
                   "WORK/SUB/a.hex"},
        LookupCase{{"WORK/prog.hex"},
                   repeated("WORK\\..\\", 30000) + "PROG.HEX",
                   "",
                   ErrorNumber::badFileName},
        LookupCase{{"WORK/prog.hex"},
                   "NODIR\\" + repeated("..\\", 100) + "WORK\\PROG.HEX",
                   "",
                   ErrorNumber::pathNotFound}));

TEST_F(DosFiles, AbsoluteNameWithDriveLetterStartsAtTheRoot) {
    put("prog.hex", "bytes");
    std::string dosName = "C:" + directory_.string() + "/PROG.HEX";
    std::replace(dosName.begin(), dosName.end(), '/', '\\');
    DosFileSystem elsewhere(fs::temp_directory_path());
    EXPECT_EQ(readAll(*elsewhere.openForReading(dosName)), "bytes");
}

// A name is found in any case, but an output is written under the name as given: "backup.hex"
// must not replace another file "BACKUP.HEX".
TEST_F(DosFiles, FileInCapitalsIsReadAndRemovedButAnOutputTakesTheNameAsGiven) {
    put("PELORIN.PAR", " 1 \r\n 500000 \r\n");
    EXPECT_EQ(readAll(*files_.openForReading("Pelorin.par")), " 1 \r\n 500000 \r\n");
    write("Pelorin.par", " 2 \r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"PELORIN.PAR", "Pelorin.par"}));
    EXPECT_EQ(contents("PELORIN.PAR"), " 1 \r\n 500000 \r\n");
    EXPECT_EQ(contents("Pelorin.par"), " 2 \r\n");
    EXPECT_EQ(readAll(*files_.openForReading("Pelorin.par")), " 2 \r\n");
    files_.remove("Pelorin.par");
    files_.remove("Pelorin.par");
    EXPECT_TRUE(names().empty());
}

TEST_F(DosFiles, NewFileGetsTheNameAsGiven) {
    put("WORK/other.txt", "");
    write("work\\Pelorin.par", "new");
    EXPECT_EQ(names("WORK"), (std::set<std::string>{"Pelorin.par", "other.txt"}));
    EXPECT_EQ(contents("WORK/Pelorin.par"), "new");
}

TEST_F(DosFiles, NewFileInAMissingDirectoryRaisesPathNotFound) {
    EXPECT_EQ(errorNumberOf([&] { files_.createForWriting("NODIR\\NEW.PAR"); }),
              ErrorNumber::pathNotFound);
}

TEST_F(DosFiles, DirectoryCannotBeWrittenAsAFile) {
    put("WORK/prog.hex", "");
    EXPECT_EQ(errorNumberOf([&] { files_.createForWriting("WORK"); }), ErrorNumber::badFileName);
    EXPECT_EQ(names("WORK"), std::set<std::string>{"prog.hex"});
}

TEST_F(DosFiles, ReplacedFileKeepsItsPermissionBits) {
    put("data.txt", "old");
    fs::permissions(directory_ / "data.txt", fs::perms(0640));
    write("data.txt", "new");
    EXPECT_EQ(fs::status(directory_ / "data.txt").permissions(), fs::perms(0640));
}

TEST_F(DosFiles, NewFileGetsReadAndWriteForAllLessTheUmask) {
    const mode_t previous = ::umask(027);
    write("NEW.TXT", "new");
    ::umask(previous);
    EXPECT_EQ(fs::status(directory_ / "NEW.TXT").permissions(), fs::perms(0640));
}

TEST_F(DosFiles, OutputDroppedWithoutCommitLeavesTheOldFileAndNoTemporary) {
    put("data.txt", "old");
    files_.createForWriting("DATA.TXT")->write("new bytes");
    EXPECT_EQ(names(), std::set<std::string>{"data.txt"});
    EXPECT_EQ(contents("data.txt"), "old");
}

// Holds the file size limit low while it lives, so that a write fails half-way as on a full
// disk. The signal that Linux sends for it would end the test program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST_F(DosFiles, FailedWriteLeavesTheOldFileAndNoTemporaryAndRefusesToCommit) {
    put("data.txt", "old");
    std::optional<ErrorNumber> writeError;
    std::optional<ErrorNumber> commitError;
    {
        auto output = files_.createForWriting("data.txt");
        const FileSizeLimit limit(8);
        writeError = errorNumberOf([&] { output->write(std::string(64, 'x')); });
        commitError = errorNumberOf([&] { output->commit(); });
        EXPECT_EQ(names(), std::set<std::string>{"data.txt"});  // gone before the output is
    }
    // The file size limit is a full disk to the file.
    EXPECT_EQ(writeError, ErrorNumber::diskFull);
    EXPECT_EQ(commitError, ErrorNumber::diskFull);
    EXPECT_EQ(names(), std::set<std::string>{"data.txt"});
    EXPECT_EQ(contents("data.txt"), "old");
}

TEST_F(DosFiles, ReadOnlyDirectoryRefusesTheReplacementAndKeepsTheOldFile) {
    if (!permissionsApply()) GTEST_SKIP() << "root may write anywhere";
    put("data.txt", "old");
    fs::permissions(directory_, fs::perms(0555));
    EXPECT_EQ(errorNumberOf([&] { write("DATA.TXT", "new"); }), ErrorNumber::pathFileAccessError);
    EXPECT_EQ(names(), std::set<std::string>{"data.txt"});
    EXPECT_EQ(contents("data.txt"), "old");
}

TEST_F(DosFiles, ReadOnlyFileIsNotReplaced) {
    if (!permissionsApply()) GTEST_SKIP() << "root may write anywhere";
    put("data.txt", "old");
    fs::permissions(directory_ / "data.txt", fs::perms(0444));
    EXPECT_EQ(errorNumberOf([&] { write("DATA.TXT", "new"); }), ErrorNumber::pathFileAccessError);
    EXPECT_EQ(contents("data.txt"), "old");
}

TEST_F(DosFiles, UnreadableFileRaisesAccessError) {
    if (!permissionsApply()) GTEST_SKIP() << "root may read anything";
    put("data.txt", "old");
    fs::permissions(directory_ / "data.txt", fs::perms(0));
    EXPECT_EQ(errorNumberOf([&] { files_.openForReading("DATA.TXT"); }),
              ErrorNumber::pathFileAccessError);
}

TEST_F(DosFiles, LinkedFileIsReplacedWhereItLiesAndTheLinkStays) {
    put("real/data.txt", "old");
    fs::create_symlink("real/data.txt", directory_ / "link.txt");
    write("link.txt", "new");
    EXPECT_TRUE(fs::is_symlink(directory_ / "link.txt"));
    EXPECT_EQ(contents("real/data.txt"), "new");
    EXPECT_EQ(names("real"), std::set<std::string>{"data.txt"});
}

// What stands under a name instead of a file, made in the test's directory.
struct SpecialCase {
    const char* label;
    std::function<void(const fs::path&)> make;
    ErrorNumber expected;
    std::string detail;
    fs::file_type staysAs;
};

void PrintTo(const SpecialCase& special, std::ostream* out) {
    *out << special.label;
}

class SpecialName : public DosFiles, public ::testing::WithParamInterface<SpecialCase> {
protected:
    void SetUp() override { GetParam().make(directory_ / "special"); }

    void expectRefused(const std::function<void()>& call, const std::string& name = "SPECIAL") {
        try {
            call();
            ADD_FAILURE() << "not refused";
        } catch (const NotARegularFile& refusal) {
            EXPECT_EQ(refusal.number(), GetParam().expected);
            EXPECT_EQ(refusal.detail(), name + GetParam().detail);
        }
        EXPECT_EQ(fs::symlink_status(directory_ / "special").type(), GetParam().staysAs);
    }
};

// No opening waits (a FIFO without a writer) or reads without end (/dev/zero), and writing
// leaves what is there as it was.
TEST_P(SpecialName, IsRefusedForReadingSayingWhatItIs) {
    expectRefused([&] { files_.openForReading("SPECIAL"); });
}

TEST_P(SpecialName, IsRefusedForWritingAndStaysAsItIs) {
    expectRefused([&] { write("special", "bytes"); }, "special");
    for (const std::string& name : names()) EXPECT_FALSE(name.starts_with(".special")) << name;
}

void makeUnixSocket(const fs::path& path) {
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(listening);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialName,
    ::testing::Values(
        SpecialCase{"FifoWithoutWriter", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); },
                    ErrorNumber::pathFileAccessError, " ist eine FIFO (benannte Pipe), keine Datei",
                    fs::file_type::fifo},
        SpecialCase{"LinkToDevZero",
                    [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
                    ErrorNumber::deviceUnavailable, " ist ein Ger\x84t, keine Datei",
                    fs::file_type::symlink},
        SpecialCase{"LinkToDevNull",
                    [](const fs::path& path) { fs::create_symlink("/dev/null", path); },
                    ErrorNumber::deviceUnavailable, " ist ein Ger\x84t, keine Datei",
                    fs::file_type::symlink},
        SpecialCase{"Directory", [](const fs::path& path) { fs::create_directory(path); },
                    ErrorNumber::badFileName, " ist ein Verzeichnis, keine Datei",
                    fs::file_type::directory},
        SpecialCase{"Socket", makeUnixSocket, ErrorNumber::pathFileAccessError,
                    " ist ein Socket, keine Datei", fs::file_type::socket},
        SpecialCase{"LinkLoop",
                    [](const fs::path& path) {
                        fs::create_symlink("loop", path);
                        fs::create_symlink("special", path.parent_path() / "loop");
                    },
                    ErrorNumber::badFileName, ": symbolische Links im Kreis",
                    fs::file_type::symlink}),
    [](const auto& info) { return std::string(info.param.label); });

// A run killed while it writes: with O_TMPFILE its temporary file has no name, and nothing is
// left; the old file stays.
TEST_F(DosFiles, WriterKilledBeforeCommitLeavesNothingBehind) {
    put("data.txt", "old");
    const pid_t writer = ::fork();
    if (writer == 0) {
        files_.createForWriting("DATA.TXT")->write("new bytes");
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names(), std::set<std::string>{"data.txt"});
    EXPECT_EQ(contents("data.txt"), "old");
}

// What a run killed between naming its temporary file and renaming it leaves (or one on a file
// system without O_TMPFILE): the next write of the same file removes it, unless a writer still
// holds it; names of another pattern are not touched.
TEST_F(DosFiles, TemporaryLeftByAKilledRunIsRemovedByTheNextWrite) {
    put("data.txt", "old");
    const std::set<std::string> kept = {
        ".data.txt.pelorin-held00", ".data.txt.pelorin-short", ".data.txt.pelorin-Ab3dE9x",
        ".other.txt.pelorin-Ab3dE9",
        // A user's own file of the same length, without the program's word.
        ".data.txt.backup"};
    for (const std::string& name : kept) put(name, "left");
    put(".data.txt.pelorin-Ab3dE9", "left");
    const int held = ::open((directory_ / ".data.txt.pelorin-held00").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    write("data.txt", "new");
    ::close(held);
    std::set<std::string> expected = kept;
    expected.insert("data.txt");
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(contents("data.txt"), "new");
}

TEST_F(DosFiles, OpenFileStaysReadableAfterItsRemoval) {
    put("prog.hex", ":00000001FF\r\n");
    auto input = files_.openForReading("PROG.HEX");
    files_.remove("PROG.HEX");
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(readAll(*input), ":00000001FF\r\n");
}

TEST_F(DosFiles, RemovingAMissingFileRaisesItsNumber) {
    EXPECT_EQ(errorNumberOf([&] { files_.remove("MISSING.PAR"); }), ErrorNumber::fileNotFound);
    EXPECT_EQ(errorNumberOf([&] { files_.remove("NODIR\\MISSING.PAR"); }),
              ErrorNumber::pathNotFound);
}

struct ErrnoCase {
    int errorCode;
    FileCall call;
    ErrorNumber expected;
};

void PrintTo(const ErrnoCase& errnoCase, std::ostream* out) {
    *out << std::strerror(errnoCase.errorCode);
}

class DosFileErrors : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(DosFileErrors, LinuxErrorBecomesTheConsolesNumber) {
    EXPECT_EQ(errorNumberFor(GetParam().errorCode, GetParam().call), GetParam().expected);
}

constexpr FileCall opening = FileCall::openForReading;
constexpr FileCall other = FileCall::other;

INSTANTIATE_TEST_SUITE_P(
    Errno, DosFileErrors,
    ::testing::Values(ErrnoCase{ENOENT, opening, ErrorNumber::fileNotFound},
                      ErrnoCase{ENOENT, other, ErrorNumber::fileNotFound},
                      ErrnoCase{ENOTDIR, opening, ErrorNumber::pathNotFound},
                      ErrnoCase{EACCES, opening, ErrorNumber::pathFileAccessError},
                      ErrnoCase{EPERM, other, ErrorNumber::pathFileAccessError},
                      ErrnoCase{EROFS, other, ErrorNumber::pathFileAccessError},
                      ErrnoCase{ETXTBSY, other, ErrorNumber::permissionDenied},
                      ErrnoCase{EBUSY, opening, ErrorNumber::permissionDenied},
                      ErrnoCase{EWOULDBLOCK, opening, ErrorNumber::permissionDenied},
                      ErrnoCase{ENAMETOOLONG, opening, ErrorNumber::badFileName},
                      ErrnoCase{EINVAL, other, ErrorNumber::badFileName},
                      ErrnoCase{EISDIR, other, ErrorNumber::badFileName},
                      ErrnoCase{EIO, opening, ErrorNumber::deviceIoError},
                      ErrnoCase{ENOSPC, other, ErrorNumber::diskFull},
                      ErrnoCase{EDQUOT, other, ErrorNumber::diskFull},
                      ErrnoCase{ENXIO, opening, ErrorNumber::deviceUnavailable},
                      ErrnoCase{ENODEV, other, ErrorNumber::deviceUnavailable},
                      ErrnoCase{ELOOP, opening, ErrorNumber::fileNotFound},
                      // Out of file descriptors, a file is neither missing nor broken.
                      ErrnoCase{EMFILE, opening, ErrorNumber::tooManyFiles},
                      ErrnoCase{ENFILE, other, ErrorNumber::tooManyFiles},
                      // The file size limit (ulimit -f) is a full disk to the file.
                      ErrnoCase{EFBIG, other, ErrorNumber::diskFull},
                      ErrnoCase{EOVERFLOW, opening, ErrorNumber::fileNotFound},
                      ErrnoCase{EOVERFLOW, other, ErrorNumber::deviceIoError}));

}  // namespace
}  // namespace pelorin
