// How long a long DOS name takes to be looked up on the real file system: names of 100 KB made
// of one component repeated. The time should grow with the length (a few milliseconds here),
// not with its square (seconds).

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "errors/numbered_error.h"
#include "files/dos_file_system.h"

namespace {

using namespace pelorin;
using namespace pelorin::bench;

std::string repeatedUpTo(const std::string& piece, std::size_t length) {
    std::string name;
    while (name.size() + piece.size() <= length) name += piece;
    return name + "PROG.HEX";
}

}  // namespace

int main() {
    DosFileSystem files("/tmp");
    for (const char* piece : {"a\\", ".\\", "..\\", "TMP\\..\\", "\\"}) {
        const std::string name = repeatedUpTo(piece, 100'000);
        const auto start = Steady::now();
        int errorNumber = 0;
        try {
            files.openForReading(name);
        } catch (const NumberedError& error) {
            errorNumber = static_cast<int>(error.number());
        }
        std::printf("%-8s x %6zu: %8.2f ms (error %d)\n", piece,
                    name.size() / std::string(piece).size(), secondsSince(start) * 1e3,
                    errorNumber);
    }
}
