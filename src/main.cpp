#include <string>
#include <vector>

#include "control/board_firmware.h"
#include "control/command_line.h"
#include "control/help_text.h"
#include "control/long_options.h"
#include "control/production_log.h"
#include "control/program_sequence.h"
#include "isp/crystal_timing.h"
#include "isp/part_identification.h"
#include "linux/linux_platform.h"
#include "linux/port_backends.h"
#include "linux/run_file_check.h"
#include "os/stop_signals.h"
#include "platform/file_system.h"
#include "util/cp437.h"

namespace {

// The files the sequence will open for the command line, compared with the others before
// anything opens.
pelorin::CommandFiles commandFiles(const pelorin::CommandArguments& command) {
    using namespace pelorin;
    const RunOptions& options = command.options;
    CommandFiles files{.readFile = options.readFileName,
                       .logFile = options.logFileName,
                       .counterFile = options.serialNumber ? options.serialFileName : "",
                       .logHeader = logHeader()};
    if (options.operation != Operation::read) {
        RunState state;
        parseCommandLine(command.dosWords, state);
        files.hexFile = state.hexFileName;
    }
    return files;
}

}  // namespace

// The long options are answered or refused before anything opens; the other words are the
// DOS command tail of the run.
int main(int argc, char** argv) {
    using namespace pelorin;
    holdStopSignals();
    // The words come in as UTF-8 and are code page 437 from here on, as typed keys are: the
    // DOS words, a DOS name of --read, and what a refusal repeats of them. A word with a "/"
    // holds a Linux path (a file's name, or an option's, "--log=/srv/line/chips.csv"), which
    // reaches the file system byte for byte; only the screen shows it in code page 437.
    std::vector<std::string> words;
    for (int index = 1; index < argc; ++index)
        words.push_back(isLinuxPath(argv[index]) ? argv[index] : cp437FromUtf8(argv[index]));
    CommandArguments command;
    try {
        command = takeLongOptions(words);
    } catch (const Refusal& refusal) {
        return refuseOnLinux(refusal);
    }
    if (command.help) return answerOnLinux(helpText(portBackendNames(), portLinkKinds()));
    if (command.version) return answerOnLinux(versionText());
    if (command.boardFirmware) {
        const std::string file =
            command.boardFirmware->empty() ? PELORIN_BOARD_FIRMWARE : *command.boardFirmware;
        return loadBoardOnLinux(
            [&file](BoardBootLoader& loader, FileSystem& files, const SayLine& say) {
                return loadBoardFirmware(loader, files, file, say);
            });
    }
    // The part is checked before any backend opens: an unknown name touches nothing. Its
    // name comes in as UTF-8, and a refusal shows it in code page 437. So is the crystal,
    // which only the part can judge: without a name, every part the run may take, which on a
    // link without 3-byte frames is the one the signature finds.
    const auto part = [](const Settings& settings) -> const DevicePart& {
        return devicePartNamed(cp437FromUtf8(settings.devicePart));
    };
    const CommandFiles files = commandFiles(command);
    const auto check = [&part, &files](const Settings& settings, const EnvironmentLookup& lookup) {
        const DevicePart& chosen = part(settings);
        const bool named = !settings.devicePart.empty();
        if (settings.crystalHz && (named || portAbilities(settings).threeByteFrames))
            checkCrystal(chosen, *settings.crystalHz);
        else if (settings.crystalHz)
            for (const DevicePart* candidate : partsFoundBySignature())
                checkCrystal(*candidate, *settings.crystalHz);
        refuseUnusableFiles(files, settings, lookup);
        return partCodesFor(chosen, named);
    };
    std::optional<LineAddress> line;
    if (!command.options.lineConnection.empty())
        line = LineAddress{command.options.lineConnection, command.options.lineName};
    return runOnLinux(command.dosWords, line, check,
                      [&command, &part](Platform& platform, const Settings& settings) {
                          return runProgramSequence(platform, command.options, part(settings),
                                                    settings.crystalHz,
                                                    !settings.devicePart.empty());
                      });
}
