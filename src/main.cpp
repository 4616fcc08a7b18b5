#include <string>
#include <vector>

#include "control/help_text.h"
#include "control/long_options.h"
#include "control/program_sequence.h"
#include "platform/linux/cp437.h"
#include "platform/linux/linux_platform.h"
#include "platform/port_backends.h"

// The long options are answered or refused before anything opens; the other words are the
// DOS command tail of the run.
int main(int argc, char** argv) {
    using namespace pelorin;
    CommandArguments command;
    try {
        command = takeLongOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Refusal& refusal) {
        return refuseOnLinux(refusal);
    }
    if (command.help) return answerOnLinux(helpText(portBackendNames()));
    if (command.version) return answerOnLinux(versionText());
    // A file name is a DOS name in code page 437, as the words of the command tail are.
    command.options.readFileName = cp437FromUtf8(command.options.readFileName);
    // The part is checked before any backend opens: an unknown name touches nothing. Its
    // name comes in as UTF-8, and a refusal shows it in code page 437.
    const auto part = [](const Settings& settings) -> const DevicePart& {
        return devicePartNamed(cp437FromUtf8(settings.devicePart));
    };
    return runOnLinux(
        command.dosWords, [&part](const Settings& settings) { part(settings); },
        [&command, &part](Platform& platform, const Settings& settings) {
            return runProgramSequence(platform, command.options, part(settings));
        });
}
