// The parameter file on any bytes: reading never reports anything, takes only a port of 1 or 2,
// and a file it accepts survives being written and read again unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "fakes/memory_files.h"
#include "setup/parameter_file.h"

namespace {

using namespace pelorin;

const std::string parameterFileName = "Pelorin.par";

void checkWrittenFileReadsBack(const RunState& accepted) {
    testing::MemoryFiles files;
    writeParameterFile(files, accepted);
    RunState reread;
    readParameterFile(files, reread);
    if (!reread.parameterOk || reread.lptNumber != accepted.lptNumber ||
        reread.calibrationCount != accepted.calibrationCount)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    RunState state;
    state.lptNumber = provider.ConsumeIntegralInRange<std::int16_t>(0, 2);
    const std::int16_t commandLinePort = state.lptNumber;
    testing::MemoryFiles files;
    files.files[parameterFileName] = provider.ConsumeRemainingBytesAsString();

    readParameterFile(files, state);

    if (state.lptNumber != 1 && state.lptNumber != 2 && state.lptNumber != 0) std::abort();
    if (commandLinePort != 0 && state.lptNumber != commandLinePort) std::abort();
    if (state.parameterOk) {
        if (!files.files.contains(parameterFileName) || state.lptNumber == 0) std::abort();
        checkWrittenFileReadsBack(state);
    }
    return 0;
}
