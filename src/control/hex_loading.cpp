#include "control/hex_loading.h"

namespace pelorin {

LoadOutcome loadHexFile(Console& console, FileSystem& files, RunState& state) {
    console.printText("      Datei einlesen / Daten bearbeiten ");
    state.hexFile = files.openForReading(state.hexFileName);
    return LoadOutcome::loaded;
}

}  // namespace pelorin
