#pragma once

#include "control/console.h"
#include "control/run_state.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace pelorin {

// usedUpAfterMissingFile: the answers ran out after a restart for a missing file, so the
// existence check's error handler is still in force through the closing stage.
enum class FileDialogueOutcome { load, usedUp, usedUpAfterMissingFile };

// Takes or asks for the HEX file name, checks that the file exists and asks the erase question.
FileDialogueOutcome selectHexFile(Console& console, FileSystem& files, Clock& clock,
                                  RunState& state);

}  // namespace pelorin
