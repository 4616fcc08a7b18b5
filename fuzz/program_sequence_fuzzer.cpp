// The whole program on the fakes, with any command tail, any HEX file and any keys: it ends
// with one of its exit statuses and never lets anything else escape, and every run that
// reaches its closing stage leaves the data register at 0.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "control/program_sequence.h"
#include "fakes/fake_platform.h"

namespace {

using namespace pelorin;

// LPT1, whose count gives a time base of 1; without it, the measurement runs on the fake clock.
// The reader of the file has a target of its own, and a fuzzed count could make every delay
// last minutes.
const std::string validParameterFile =
    " 1 \r\n 500000 \r\n 71428 \r\n"
    "1.Zeile: LPTx, 2.Zeile: Z\x84hlergebnis f\x81r 5s, 3.Zeile Kontollzahl\r\n";

bool isExitStatus(int status) {
    return status == exit_status::success || status == exit_status::errorReport ||
           status == exit_status::verifyFailed || status == exit_status::fileAnswersUsedUp ||
           status == exit_status::hexFileRefused;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    testing::FakeMachine machine;
    // Each reading a hundredth of a second later: the five seconds of the measurement and the
    // pauses of the run pass in a few hundred readings.
    machine.clock.step = 0.01f;
    if (provider.ConsumeBool()) machine.files.files["Pelorin.par"] = validParameterFile;
    machine.commandTail = provider.ConsumeRandomLengthString(64);
    machine.keyboard.type(provider.ConsumeRandomLengthString(64));
    machine.files.files["PROG.HEX"] = provider.ConsumeRemainingBytesAsString();

    Platform platform = machine.platform();
    const int status = runProgramSequence(platform);
    if (!isExitStatus(status)) std::abort();
    const std::vector<std::uint8_t> dataWrites = machine.port.writesTo(machine.port.claimedBase);
    if (status != exit_status::errorReport && !dataWrites.empty() && dataWrites.back() != 0)
        std::abort();
    return 0;
}
