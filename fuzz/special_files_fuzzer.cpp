// The parameter file's and the memory file's readers on real files: what stands under the name
// is chosen by the input (a regular file of the input's bytes, one of a chosen size, a FIFO
// without writer, a link to /dev/zero or to /dev/null, a directory, links in a circle, a link
// to a missing file). Nothing may wait or read without end; what is no file is refused and
// stays as it was; a parameter file beyond 4 KB and a memory file beyond 1 MB are not taken;
// a memory file that is taken is written back and reads the same.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "files/dos_file_system.h"
#include "links/sim/kept_memory_file.h"
#include "setup/parameter_file.h"

namespace {

using namespace pelorin;
namespace fs = std::filesystem;

enum class Standing { bytes, sized, fifo, zeroLink, nullLink, directory, linkLoop, danglingLink };

// One directory for the whole run, emptied for each input and removed at the end.
class WorkDirectory {
public:
    WorkDirectory() {
        std::string pattern = (fs::temp_directory_path() / "pelorin-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~WorkDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

const fs::path& workDirectory() {
    static const WorkDirectory directory;
    return directory.path();
}

void emptyDirectory(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
}

fs::file_type make(const fs::path& name, Standing standing, std::uint32_t size,
                   const std::string& bytes) {
    switch (standing) {
        case Standing::bytes: std::ofstream(name, std::ios::binary) << bytes; break;
        case Standing::sized:
            std::ofstream(name, std::ios::binary) << bytes;
            fs::resize_file(name, size);
            break;
        case Standing::fifo: ::mkfifo(name.c_str(), 0600); break;
        case Standing::zeroLink: fs::create_symlink("/dev/zero", name); break;
        case Standing::nullLink: fs::create_symlink("/dev/null", name); break;
        case Standing::directory: fs::create_directory(name); break;
        case Standing::linkLoop:
            fs::create_symlink("loop", name);
            fs::create_symlink(name.filename(), name.parent_path() / "loop");
            break;
        case Standing::danglingLink: fs::create_symlink("missing.hex", name); break;
    }
    return fs::symlink_status(name).type();
}

bool isFile(Standing standing) {
    return standing == Standing::bytes || standing == Standing::sized ||
           standing == Standing::danglingLink;
}

void readParameters(const fs::path& directory, Standing standing) {
    DosFileSystem files(directory);
    RunState state;
    try {
        readParameterFile(files, state);
    } catch (const NotARegularFile&) {
        if (isFile(standing)) std::abort();
        return;
    }
    if (!isFile(standing)) std::abort();
    if (state.parameterOk == 1 && fs::file_size(directory / "Pelorin.par") > 4096) std::abort();
}

void keepMemory(const fs::path& name, Standing standing) {
    KeptFlash kept;
    try {
        KeptMemoryFile file(name);
        kept = file.kept();
        file.write(kept);
    } catch (const FlashFileError&) {
        return;
    }
    if (!isFile(standing)) std::abort();
    if (KeptMemoryFile(name).kept() != kept) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto standing = static_cast<Standing>(provider.ConsumeIntegralInRange<int>(0, 7));
    // Around the limits: 4 KB for the parameter file, 1 MB for the memory file.
    const std::uint32_t sizedTo = provider.ConsumeIntegralInRange<std::uint32_t>(0, 3 << 20);
    const std::string bytes = provider.ConsumeRemainingBytesAsString();
    const fs::path& directory = workDirectory();

    emptyDirectory(directory);
    const fs::path parameterFile = directory / "Pelorin.par";
    const fs::file_type parameterKind = make(parameterFile, standing, sizedTo, bytes);
    readParameters(directory, standing);
    if (!isFile(standing) && fs::symlink_status(parameterFile).type() != parameterKind)
        std::abort();

    emptyDirectory(directory);
    const fs::path memoryFile = directory / "flash.hex";
    const fs::file_type memoryKind = make(memoryFile, standing, sizedTo, bytes);
    keepMemory(memoryFile, standing);
    if (!isFile(standing) && fs::symlink_status(memoryFile).type() != memoryKind) std::abort();
    return 0;
}
