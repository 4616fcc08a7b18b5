#include "files/file_kind.h"

#include <sys/stat.h>

#include <cerrno>

namespace pelorin {

FileKind fileKindOf(const std::filesystem::path& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0) return fileKindOf(status.st_mode);
    return errno == ELOOP ? FileKind::linkLoop : FileKind::missing;
}

FileKind fileKindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISSOCK(mode)) return FileKind::socket;
    return FileKind::device;  // character and block devices
}

std::string fileKindText(FileKind kind) {
    switch (kind) {
        case FileKind::regular: return "eine Datei";
        case FileKind::missing: return "nicht vorhanden";
        case FileKind::directory: return "ein Verzeichnis";
        case FileKind::device: return "ein Ger\x84t";
        case FileKind::fifo: return "eine FIFO (benannte Pipe)";
        case FileKind::socket: return "ein Socket";
        case FileKind::linkLoop: return "ein Kreis symbolischer Links";
    }
    return "";
}

}  // namespace pelorin
