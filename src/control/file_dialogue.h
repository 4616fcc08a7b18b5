#pragma once

#include <string_view>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "run/run_state.h"

namespace pelorin {

// usedUpAfterMissingFile: the answers ran out after a restart for a missing file, so the
// existence check's error handler is still in force through the closing stage.
enum class FileDialogueOutcome { load, usedUp, usedUpAfterMissingFile };

// Takes the name from the command line or asks for it (at most three prompts in the run),
// checks that the file exists, and asks the erase question; a comparing run erases nothing and
// asks none. A missing file is reported on row 5, followed by a two-second pause and the
// prompt again.
FileDialogueOutcome selectHexFile(Console& console, FileSystem& files, Clock& clock,
                                  RunState& state);

// Row 5 from column 6: the text before the file's name, the name and the text after it, as one
// item. A long name loses its middle (the file name kept whole where it fits), so that the row
// ends by column 80 and nothing runs on into the erase question's row.
void showFileRow(Console& console, std::string_view before, std::string_view name,
                 std::string_view after);

}  // namespace pelorin
