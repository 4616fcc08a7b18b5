#include "util/shortened_name.h"

namespace pelorin {
namespace {

constexpr std::string_view ellipsis = "...";

std::string joined(std::string_view head, std::string_view tail) {
    return std::string(head) + std::string(ellipsis) + std::string(tail);
}

}  // namespace

std::string shortenedName(std::string_view name, std::size_t columns) {
    if (name.size() <= columns) return std::string(name);
    if (columns <= ellipsis.size()) return std::string(ellipsis.substr(0, columns));
    const std::size_t room = columns - ellipsis.size();
    const std::size_t lastSeparator = name.find_last_of("\\/");
    if (lastSeparator != std::string_view::npos && name.size() - lastSeparator <= room) {
        const std::string_view fileName = name.substr(lastSeparator);
        return joined(name.substr(0, room - fileName.size()), fileName);
    }
    const std::size_t headLength = (room + 1) / 2;
    return joined(name.substr(0, headLength), name.substr(name.size() - (room - headLength)));
}

}  // namespace pelorin
