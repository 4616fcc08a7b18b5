#include "control/command_line.h"

namespace pelorin {

void parseCommandLine(std::string_view, RunState& state) {
    state.lptNumber = 0;
    state.hexFileName.clear();
}

}  // namespace pelorin
