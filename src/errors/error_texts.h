#pragma once

#include <string>

#include "errors/error_number.h"

namespace pelorin {

// The German text of an error number, in code page 437; "Fehler kann nicht ausgegeben werden"
// for a number without one.
std::string errorText(ErrorNumber number);

}  // namespace pelorin
