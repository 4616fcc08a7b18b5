#include "control/file_dialogue.h"

namespace pelorin {

FileDialogueOutcome selectHexFile(Console& console, FileSystem&, Clock&, RunState& state) {
    if (state.hexFileName.empty()) return FileDialogueOutcome::usedUp;
    console.locate(6, 6);
    console.printText(" ... vorher den Speicher komplett l\x94schen (J/N)? ");
    state.eraseAnswer = console.askYesNo();
    return FileDialogueOutcome::load;
}

}  // namespace pelorin
