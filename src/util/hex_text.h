#pragma once

#include <cstdint>
#include <string>

namespace pelorin {

// Upper-case hexadecimal digits without leading zeros: 8200 gives "2008", 0 gives "0". Port
// addresses read this way on the screen and in the lines of a refusal.
std::string hexText(std::uint32_t value);

// The same with leading zeros up to width digits: hexDigits(10, 2) gives "0A".
std::string hexDigits(std::uint32_t value, int width);

}  // namespace pelorin
