#pragma once

#include <cstdint>
#include <string>

namespace pelorin {

// The German text of an error number, in code page 437; "Fehler kann nicht ausgegeben werden"
// for a number without one.
std::string errorText(std::int16_t errorNumber);

}  // namespace pelorin
