#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "errors/numbered_error.h"
#include "util/cp437.h"

namespace pelorin {

// File names are DOS names in code page 437 ("C:\WORK\PROG.HEX"), or Linux paths: no DOS name
// holds a "/", so a name that does is a Linux path, taken as it is given ("../build/app.ihx":
// no drive, "\" no separator, the case as on disk), in the bytes that Linux names it by
// (UTF-8 as typed, a space, a character that code page 437 lacks). Every failure raises
// NumberedError with its ErrorNumber: fileNotFound, pathNotFound (a directory on the way),
// pathFileAccessError (no access), permissionDenied (locked), badFileName, deviceIoError, diskFull
// or deviceUnavailable.

inline bool isLinuxPath(std::string_view name) {
    return name.find('/') != std::string_view::npos;
}

// A name as the screen shows it: a DOS name as it is, a Linux path in code page 437 with a
// stand-in for what the code page lacks (util/cp437.h).
inline std::string screenName(std::string_view name) {
    return isLinuxPath(name) ? cp437WithStandIn(name) : std::string(name);
}

// A name that stands for something other than a file: a directory (badFileName), a device
// (deviceUnavailable), a FIFO or a socket (pathFileAccessError), or symbolic links that go round
// in a circle (badFileName). Nothing of it is opened in a way that could wait or read without
// end. The detail says what the name is.
class NotARegularFile : public NumberedError {
public:
    using NumberedError::NumberedError;
};

class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to size bytes; returns how many were read, 0 at the end of the file.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// A file being written. Its bytes take the name's place only on commit(), all at once, so a
// crash or a full disk never leaves a half-written file where a good one stood. An output
// dropped without commit() leaves the old file as it was.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void commit() = 0;
};

// A file that several runs, in several processes, take turns at: a counter of serial numbers,
// a log. It is locked from its opening until it is dropped, so one run's reading and writing
// never mixes with another's; a second opener waits (asleep) for its turn.
class SharedFile {
public:
    virtual ~SharedFile() = default;
    // The file from its start, at most largest bytes of it.
    virtual std::string read(std::size_t largest) = 0;
    // The file's last bytes, at most largest of them; "" for an empty file.
    virtual std::string readEnd(std::size_t largest) = 0;
    // Replaces the whole file as OutputFile::commit() does: a crash leaves the old text or the
    // new one, and the new one is on the disk when it returns. It ends the turn: the next
    // opener may have the new file at once.
    virtual void replace(std::string_view text) = 0;
    // Adds the bytes at the end in one write, on the disk when it returns.
    virtual void append(std::string_view bytes) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<InputFile> openForReading(const std::string& name) = 0;
    // Another run that writes the same file meanwhile makes the opening fail (permissionDenied).
    virtual std::unique_ptr<OutputFile> createForWriting(const std::string& name) = 0;
    // The same for a file that other runs write in milliseconds (Pelorin.par): their turn is
    // waited for, a few seconds at most. Where nobody else writes, the same as createForWriting.
    virtual std::unique_ptr<OutputFile> createInTurn(const std::string& name) {
        return createForWriting(name);
    }
    virtual void remove(const std::string& name) = 0;
    // A missing file is created empty.
    virtual std::unique_ptr<SharedFile> openShared(const std::string& name) = 0;
};

}  // namespace pelorin
