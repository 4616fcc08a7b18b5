#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pelorin {

// What a name stands for, symbolic links followed.
enum class FileKind { regular, missing, directory, device, fifo, socket, linkLoop };

// missing also for a name that can't be looked at (no access to a directory on the way): the
// opening then says why.
FileKind fileKindOf(const std::filesystem::path& name);
FileKind fileKindOf(mode_t mode);

// What a name that is no regular file stands for, after "ist" (code page 437): "ein
// Verzeichnis", "ein Kreis symbolischer Links".
std::string fileKindText(FileKind kind);

}  // namespace pelorin
