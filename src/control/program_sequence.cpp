#include "control/program_sequence.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include "console/console.h"
#include "control/blank_read.h"
#include "control/chip_series.h"
#include "control/command_line.h"
#include "control/file_dialogue.h"
#include "control/hex_loading.h"
#include "control/run_record.h"
#include "errors/numbered_error.h"
#include "errors/refusal.h"
#include "image/hex_writer.h"
#include "isp/crystal_timing.h"
#include "isp/device_refusal.h"
#include "isp/part_identification.h"
#include "isp/reading_run.h"
#include "platform/stop_request.h"
#include "run/run_state.h"
#include "setup/parameter_file.h"
#include "setup/port_selection.h"
#include "setup/time_base.h"

namespace pelorin {
namespace {

// The numbered steps of the sequence; the error report names the step that failed.
enum Step : std::uint16_t {
    stepCommandLine = 1,
    stepReadParameters,
    stepSelectPort,
    stepCalibrate,
    stepWriteParameters,
    stepFileWindow,
    stepFileDialogue,
    stepWorkWindow,
    stepLoad,
    stepProgram,
    stepClosing,
    stepWriteReadFile,
};

class Sequence {
public:
    Sequence(Platform& platform, const RunOptions& options, const DevicePart& part,
             std::optional<std::uint32_t> crystalHz, bool partNamed)
        : platform_(platform),
          part_(&part),
          crystalHz_(crystalHz),
          partNamed_(partNamed),
          console_(platform.display, platform.keyboard) {
        state_.options = options;
    }

    // A signal may arrive anywhere, also while a report waits for its key.
    int run() {
        try {
            return runAndReport();
        } catch (const StopRequested& stop) {
            releaseDeviceAfterStop();
            return exit_status::signalBase + stop.signalNumber;
        }
    }

private:
    int runAndReport() {
        try {
            return runStages();
        } catch (const NumberedError& error) {
            console_.fatalErrorReport(error.number(), {step_, error.site()}, error.detail());
            return exit_status::errorReport;
        } catch (const LineInterrupted&) {
            console_.finishReport();
            return exit_status::errorReport;
        } catch (const Refusal& refusal) {
            showRefusal(refusal);
            return exit_status::errorReport;
        }
    }

    int runStages() {
        step_ = stepCommandLine;
        parseCommandLine(platform_.commandWords, state_);
        // A programmer with a clock of its own needs no time base: Pelorin.par, which holds it,
        // is neither read nor written (a damaged one would be removed by the reading).
        const LinkAbilities abilities = platform_.link.abilities();
        step_ = stepReadParameters;
        if (abilities.needsTimeBase) readParameterFile(platform_.files, state_);
        step_ = stepSelectPort;
        if (const std::optional<Refusal> refusal = linkRefusal(*part_, abilities);
            refusal && partNamed_)
            throw *refusal;
        // A link with a clock of its own names its SCK on row 3: a part named from the start
        // gives it the crystal's pace before the port is claimed.
        const bool paceBeforePort = partNamed_ && !abilities.needsTimeBase;
        if (paceBeforePort) giveCrystalPace(abilities);
        selectPort(console_, platform_.portCourse, platform_.port, state_, abilities.needsTimeBase);
        portReady_ = true;
        // A programmer with more than one firmware (the Arduino) knows which it speaks through
        // only once its port is claimed.
        const LinkAbilities claimed = platform_.link.abilities();
        if (const std::optional<Refusal> refusal = linkRefusal(*part_, claimed);
            refusal && partNamed_)
            throw *refusal;
        partFoundBySignature_ = !partNamed_ && !claimed.threeByteFrames;
        if (partFoundBySignature_) part_ = &partBySignature(device());
        // A crystal given without a part was judged by every part the programmer might find;
        // the part it found takes it or refuses it here.
        if (crystalHz_ && !partNamed_) checkCrystal(*part_, *crystalHz_);
        showChosenPart();
        if (abilities.needsTimeBase) {
            step_ = stepCalibrate;
            calibrateTimeBase(console_, platform_.clock, state_);
            platform_.link.useTimeBase(state_.timeBase);
        }
        if (!paceBeforePort) giveCrystalPace(claimed);
        if (abilities.needsTimeBase) {
            step_ = stepWriteParameters;
            writeParameterFile(platform_.files, state_);
        }

        step_ = stepFileWindow;
        console_.setTextWindow(5, 24);
        console_.clearScreen();
        if (state_.options.operation == Operation::read) return readStages();
        step_ = stepFileDialogue;
        const FileDialogueOutcome fileOutcome =
            selectHexFile(console_, platform_.files, platform_.clock, state_);
        if (fileOutcome != FileDialogueOutcome::load) {
            closingStage(fileOutcome == FileDialogueOutcome::usedUpAfterMissingFile);
            return exit_status::fileAnswersUsedUp;
        }

        step_ = stepWorkWindow;
        console_.setTextWindow(8, 24);
        console_.clearScreen();
        step_ = stepLoad;
        if (loadHexFile(console_, platform_.files, *part_, state_) == LoadOutcome::refused) {
            closingStage(false);
            return exit_status::hexFileRefused;
        }
        step_ = stepProgram;
        RunRecord record(platform_.files, state_.options, platform_.productionLine);
        const bool allVerified =
            state_.options.operation == Operation::verify
                ? compareImage(console_, device(), *part_, state_) == ComparisonOutcome::equal
                : programChips(console_, device(), record, *part_, state_, partUncovered());
        closingStage(false);
        return allVerified ? exit_status::success : exit_status::verifyFailed;
    }

    // No file is asked for and nothing erased: the device's memory goes into the file named
    // by --read, which replaces an old one only when it is complete, and one that holds data
    // not with a read that may have found nothing there.
    int readStages() {
        step_ = stepFileDialogue;
        showFileRow(console_, "Baustein wird nach ", screenName(state_.options.readFileName),
                    " gelesen ...");
        step_ = stepWorkWindow;
        console_.setTextWindow(8, 24);
        console_.clearScreen();
        // The new file is begun before the device is read: a name that can never take it (a
        // directory, a device, a directory that can't be written) is reported at once, not
        // after the whole memory has been read. Unless committed, it leaves the old file.
        step_ = stepWriteReadFile;
        const std::unique_ptr<OutputFile> file =
            platform_.files.createForWriting(state_.options.readFileName);
        step_ = stepProgram;
        const std::optional<std::vector<std::uint8_t>> memory =
            readDevice(console_, device(), *part_);
        releaseDevice();
        if (!memory) {
            closingStage(false);
            return exit_status::verifyFailed;
        }
        step_ = stepWriteReadFile;
        if (checkBlankRead(console_, platform_.files, *part_, state_.options.readFileName,
                           *memory) == BlankReadOutcome::keepFile) {
            closingStage(false);
            return exit_status::verifyFailed;
        }
        writeHexFile(*file, *memory);
        closingStage(false);
        return exit_status::success;
    }

    // Every link that sets its own SCK learns the crystal, once the part is known.
    void giveCrystalPace(const LinkAbilities& abilities) {
        if (!abilities.takesCrystalPace || !crystalHz_) return;
        const CrystalTiming timing = crystalTiming(*part_, *crystalHz_);
        platform_.link.useCrystalPace(
            {.sckPhaseNs = timing.sckPhaseNs, .settleNs = timing.settleNs});
    }

    // Rows 1 and 2 stay blank for the default part without a crystal; any other part is named
    // on row 1, above the port line, the crystal on row 2 with the clock it gives, and the
    // cursor goes back to where the port line left it.
    void showChosenPart() {
        const std::int16_t row = console_.cursorRow();
        if (!isDefaultPart(*part_)) {
            console_.locate(1, 6);
            console_.printText(partRowText(*part_));
        }
        if (crystalHz_) {
            console_.locate(2, 6);
            console_.printText(crystalRowText(*part_, *crystalHz_));
        }
        console_.locate(row, 1);
    }

    static std::string partRowText(const DevicePart& part) {
        return "Baustein " + std::string(part.shownName);
    }

    // A part found by the signature: a locked one may show another signature after its erase,
    // which names the part from then on, on row 1 too. A named part stays.
    std::function<void(const DevicePart&)> partUncovered() {
        if (!partFoundBySignature_) return {};
        return [this](const DevicePart& found) {
            part_ = &found;
            console_.replaceRowFrom(1, 6, partRowText(found));
        };
    }

    // Releases the device, closes the files and offers the terminal program. After the file
    // stage gave up following a missing file, its open-error handler is still installed: a
    // failure here is then passed over and the next step follows.
    void closingStage(bool openErrorHandlerInstalled) {
        step_ = stepClosing;
        releaseDevice();
        releasePort();
        state_.hexFile.reset();
        console_.printText("");
        console_.endLine();
        console_.printText("");
        console_.endLine();
        console_.printText(
            "      Terminalprogramm  PC <-V24-> \xE6"
            "C  starten (J/N)? ");
        // Input that has ended (cron, a pipe, /dev/null) declines: the run's status stands.
        state_.eraseAnswer = console_.askYesNo("N");
        if (state_.eraseAnswer != "J") return;
        console_.setColors(15, 1);
        console_.clearScreen();
        try {
            platform_.commandInterpreter.run("term.exe");
        } catch (const NumberedError&) {
            if (!openErrorHandlerInstalled) throw;
        }
    }

    DeviceLink device() const { return {platform_.link, platform_.clock, crystalHz_}; }

    // Reset, clock and data low: the device leaves reset and runs its program.
    void releaseDevice() {
        if (portReady_) platform_.link.releaseTarget();
    }

    // A stopped run ends as stopped, also when the port broke off before (a ppdev adapter pulled
    // out): the backend tries once more to set the lines low as it gives the port back.
    void releaseDeviceAfterStop() {
        try {
            releaseDevice();
        } catch (const Refusal&) {
        }
    }

    // What the port keeps beyond the run (a simulated device's memory, a trace) is written now,
    // before a terminal program runs that might end this program. A failure shows again when
    // the program releases the port at its end, which reports it and does not end with success;
    // the closing stage goes on.
    void releasePort() {
        if (!portReady_) return;
        try {
            platform_.port.release();
        } catch (const std::runtime_error&) {
        }
    }

    // Below the port line's place, every line from column 6 like the header.
    void showRefusal(const Refusal& refusal) {
        for (const std::string& line : refusal.lines()) {
            console_.tabTo(6);
            console_.printText(line);
            console_.endLine();
        }
    }

    Platform& platform_;
    const DevicePart* part_;
    std::optional<std::uint32_t> crystalHz_;
    bool partNamed_;
    bool partFoundBySignature_ = false;
    Console console_;
    RunState state_;
    std::uint16_t step_ = 0;
    bool portReady_ = false;
};

}  // namespace

int runProgramSequence(Platform& platform, const RunOptions& options, const DevicePart& part,
                       std::optional<std::uint32_t> crystalHz, bool partNamed) {
    return Sequence(platform, options, part, crystalHz, partNamed).run();
}

}  // namespace pelorin
