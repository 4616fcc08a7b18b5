#include "errors/diagnostic_text.h"

#include "util/wrapped_text.h"

namespace pelorin {

std::string diagnosticText(const std::string& line) {
    const std::string lead = "pelorin: ";
    return wrappedText(line, lead, std::string(lead.size(), ' '));
}

}  // namespace pelorin
