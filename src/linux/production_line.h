#pragma once

#include <memory>

#include "linux/settings.h"
#include "platform/production_record.h"

namespace pelorin {

// The production line's database that --line names, opened for this station: the machine's
// host name and the programmer the settings choose ("bench-2:arduino:/dev/ttyACM0"). Raises a
// Refusal when it can't be used, and in a program built without libpq.
std::unique_ptr<ProductionRecord> openProductionLine(const LineAddress& address,
                                                     const Settings& settings,
                                                     const EnvironmentLookup& lookup);

}  // namespace pelorin
