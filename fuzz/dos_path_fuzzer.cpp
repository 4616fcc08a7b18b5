// DOS file names as typed or given on the command line, and directory entries to match them
// against: a name is refused with error 64 or taken apart into components that hold no
// separator and no NUL; a match is always one of the entries.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "errors/numbered_error.h"
#include "files/dos_path.h"

namespace {

using namespace pelorin;

void checkComponents(const DosPath& path) {
    if (path.components.empty()) std::abort();
    for (const std::string& component : path.components)
        if (component.empty() ||
            component.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::vector<std::string> entries;
    const int entryCount = provider.ConsumeIntegralInRange<int>(0, 6);
    for (int entry = 0; entry < entryCount; ++entry)
        entries.push_back(provider.ConsumeRandomLengthString(16));
    const std::string name = provider.ConsumeRemainingBytesAsString();

    DosPath path;
    try {
        path = parseDosPath(name);
    } catch (const NumberedError& error) {
        if (error.number() != ErrorNumber::badFileName) std::abort();
        return 0;
    }
    checkComponents(path);
    for (const std::string& component : path.components) {
        const auto match = matchingEntry(component, entries);
        if (match && std::find(entries.begin(), entries.end(), *match) == entries.end())
            std::abort();
    }
    return 0;
}
