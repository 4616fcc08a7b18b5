#include <string>
#include <vector>

#include "control/help_text.h"
#include "control/long_options.h"
#include "control/program_sequence.h"
#include "isp/crystal_timing.h"
#include "linux/linux_platform.h"
#include "linux/port_backends.h"
#include "os/stop_signals.h"
#include "util/cp437.h"

// The long options are answered or refused before anything opens; the other words are the
// DOS command tail of the run.
int main(int argc, char** argv) {
    using namespace pelorin;
    holdStopSignals();
    // The words come in as UTF-8 and are code page 437 from here on, as typed keys are: the
    // DOS words, a file name of --read, and what a refusal repeats of them.
    std::vector<std::string> words;
    for (int index = 1; index < argc; ++index) words.push_back(cp437FromUtf8(argv[index]));
    CommandArguments command;
    try {
        command = takeLongOptions(words);
    } catch (const Refusal& refusal) {
        return refuseOnLinux(refusal);
    }
    if (command.help) return answerOnLinux(helpText(portBackendNames(), portLinkKinds()));
    if (command.version) return answerOnLinux(versionText());
    // The part is checked before any backend opens: an unknown name touches nothing. Its
    // name comes in as UTF-8, and a refusal shows it in code page 437. So is the crystal,
    // which only the part can judge.
    const auto part = [](const Settings& settings) -> const DevicePart& {
        return devicePartNamed(cp437FromUtf8(settings.devicePart));
    };
    const auto check = [&part](const Settings& settings) {
        const DevicePart& chosen = part(settings);
        if (settings.crystalHz) checkCrystal(chosen, *settings.crystalHz);
        return partCodesFor(chosen, !settings.devicePart.empty());
    };
    return runOnLinux(
        command.dosWords, check, [&command, &part](Platform& platform, const Settings& settings) {
            return runProgramSequence(platform, command.options, part(settings), settings.crystalHz,
                                      !settings.devicePart.empty());
        });
}
