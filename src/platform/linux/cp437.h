#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// The program's texts and file names are bytes of code page 437; Linux terminals and file
// names are UTF-8. Bytes below 0x80 are ASCII in both and pass unchanged.
std::string cp437ToUtf8(std::string_view cp437);

// Characters that code page 437 cannot show, and bytes that are not valid UTF-8, become "?".
std::string utf8ToCp437(std::string_view utf8);

}  // namespace pelorin
