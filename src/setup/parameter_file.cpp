#include "setup/parameter_file.h"

namespace pelorin {

void readParameterFile(FileSystem&, RunState& state) { state.parameterOk = 0; }

void writeParameterFile(FileSystem&, const RunState&) {}

}  // namespace pelorin
