#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// A DOS file name taken apart for Linux: the drive is dropped, the components are UTF-8.
struct DosPath {
    bool absolute = false;  // began with a separator after the drive ("C:\WORK", "\WORK")
    std::vector<std::string> components;
};

// Splits a code page 437 name at "\" and "/". Raises badFileName for a name that cannot name a
// file: empty, only a drive, ending in a separator, or holding a NUL byte.
DosPath parseDosPath(std::string_view dosName);

// The directory entry that a name component stands for: the entry spelled exactly like it, or
// else the only one that differs from it in case alone; none when several differ in case alone.
// Case covers the letters A to Z and the accented capitals that code page 437 has (Ä, Ö, Ü...).
std::optional<std::string> matchingEntry(std::string_view component,
                                         std::span<const std::string> entries);

}  // namespace pelorin
