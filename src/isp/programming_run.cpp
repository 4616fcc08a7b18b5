#include "isp/programming_run.h"

namespace pelorin {

ProgrammingOutcome programImage(Console& console, ParallelPort&, Clock&, const RunState&) {
    console.printText("... programmieren");
    console.endLine();
    console.endLine();
    return ProgrammingOutcome::complete;
}

}  // namespace pelorin
