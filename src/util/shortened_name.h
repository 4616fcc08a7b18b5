#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelorin {

// A name (a file name, a DOS or Linux path) in at most columns characters, so that the row
// that shows it keeps within the screen. A longer name loses its middle to "...": the file
// name, from the last "\" or "/" on, stays whole where it fits, and the beginning fills the
// room that is left ("C:\WORK\PROJ...\PROG.HEX"); a file name too long for that keeps its
// beginning and its end.
std::string shortenedName(std::string_view name, std::size_t columns);

}  // namespace pelorin
