#include "control/file_dialogue.h"

#include "console/value_text.h"
#include "errors/numbered_error.h"
#include "timing/clock_deadline.h"
#include "util/cp437.h"
#include "util/shortened_name.h"

namespace pelorin {
namespace {

constexpr int promptsPerRun = 3;

// A typed name of 1 to 8 characters, with ".hex" after it.
bool acceptableLength(const std::string& hexFileName) {
    return hexFileName.size() >= 5 && hexFileName.size() <= 12;
}

// A typed Linux path is the name as it stands, its keys in the bytes Linux names it by; a DOS
// name gets ".hex" and the length rule.
bool takeTypedName(const std::string& typed, RunState& state) {
    if (isLinuxPath(typed)) {
        state.hexFileName = cp437TextUtf8(typed);
        return true;
    }
    state.hexFileName = typed + ".hex";
    return acceptableLength(state.hexFileName);
}

// Row 5 shows a DOS name upper case, a Linux path as it is on disk.
std::string shownFileName(const std::string& hexFileName) {
    return isLinuxPath(hexFileName) ? screenName(hexFileName) : upperCase(hexFileName);
}

// A long path typed at the prompt ran on over rows 6 and 7; what is left of it there goes.
void wipeRowsBelowTheName(Console& console) {
    for (int row : {6, 7}) {
        console.locate(row, 1);
        console.printText(std::string(screenColumns, ' '));
    }
}

// Asks until a name of acceptable length (or a Linux path) is typed. The count of answers runs
// on across the restarts after a missing file, so the prompt appears at most three times in a
// run.
bool askForName(Console& console, RunState& state) {
    while (state.fileNameTries < promptsPerRun) {
        console.locate(5, 6);
        console.tabTo(70);  // wipes the previous prompt, answer and message
        console.locate(5, 6);
        console.printText("INTEL-HEX Datei:         .HEX");
        console.locate(5, 22);
        const std::string typed = console.inputLine(" ");
        ++state.fileNameTries;
        if (takeTypedName(typed, state)) return true;
    }
    return false;
}

// The clock falls back to 0 at midnight; the deadline counts that as the next day. Between
// readings the console sleeps for the time that is left, so the pause costs no processor time
// and keys typed meanwhile wait for the prompt.
void pauseTwoSeconds(Console& console, Clock& clock) {
    ClockDeadline deadline(clock.clockSeconds(), 2.0f);
    while (!deadline.passedBy(clock.clockSeconds())) console.pauseFor(deadline.timeLeft());
}

enum class AfterOpenError { restart, carryOn };

// A missing file is reported and asked for again; any other failure of the opening is passed
// over here, and the loader's own opening reports it.
AfterOpenError onHexOpenError(Console& console, Clock& clock, RunState& state,
                              ErrorNumber errorNumber) {
    if (errorNumber != ErrorNumber::fileNotFound) return AfterOpenError::carryOn;
    console.locate(5, 38);
    console.printText("Datei nicht gefunden!!");
    console.endLine();
    // The prompt that follows wipes the message, and a name from the command line never stood
    // on the screen at all; the run's text must still say which name failed.
    console.keepLine("     " + shownFileName(state.hexFileName) + ": Datei nicht gefunden!!");
    state.hexFileName.clear();
    pauseTwoSeconds(console, clock);
    return AfterOpenError::restart;
}

// A comparing run erases nothing, so it asks nothing.
void askEraseQuestion(Console& console, RunState& state) {
    const bool comparing = state.options.operation == Operation::verify;
    showFileRow(console, "", shownFileName(state.hexFileName),
                comparing ? " wird verglichen ..." : " wird gesendet ...");
    console.tabTo(70);
    wipeRowsBelowTheName(console);
    if (comparing) {
        state.eraseAnswer = "N";
        return;
    }
    console.locate(6, 6);
    console.printText(" ... vorher den Speicher komplett l\x94schen (J/N)? ");
    state.eraseAnswer = console.askYesNo();
}

}  // namespace

void showFileRow(Console& console, std::string_view before, std::string_view name,
                 std::string_view after) {
    constexpr std::size_t rowColumns = screenColumns - 5;
    console.locate(5, 6);
    console.printText(std::string(before) +
                      shortenedName(name, rowColumns - before.size() - after.size()) +
                      std::string(after));
}

FileDialogueOutcome selectHexFile(Console& console, FileSystem& files, Clock& clock,
                                  RunState& state) {
    state.fileNameTries = 0;
    bool restarted = false;
    for (;;) {
        if (state.hexFileName.empty() && !askForName(console, state))
            return restarted ? FileDialogueOutcome::usedUpAfterMissingFile
                             : FileDialogueOutcome::usedUp;
        try {
            files.openForReading(state.hexFileName);  // closed again at once; nothing is read
        } catch (const NumberedError& error) {
            if (onHexOpenError(console, clock, state, error.number()) == AfterOpenError::restart) {
                restarted = true;
                continue;
            }
        }
        askEraseQuestion(console, state);
        return FileDialogueOutcome::load;
    }
}

}  // namespace pelorin
