#pragma once

#include <string>

#include "image/serial_number.h"
#include "run/run_options.h"

namespace pelorin {

// The place of --serial-number=ADDR,LEN[,FORMAT]: ADDR in hex (1FF0), LEN 1 to 8 bytes,
// FORMAT bin (the default) or ascii. Raises a usage Refusal for anything else.
SerialNumberPlace serialNumberPlaceFrom(const std::string& text);

// --repeat, --serial-number and --log program chips; a reading or comparing run has none to
// number or record, and so do --line and --line-name. --serial-file names the counter of
// --serial-number, which --line keeps in its database instead. Raises a usage Refusal.
void refuseProductionOptionsOutOfPlace(const RunOptions& options);

}  // namespace pelorin
