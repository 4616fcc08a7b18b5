#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pelorin {

// The boot loader of the programmer's own board (Optiboot on an Arduino Uno): the board's
// flash below the boot section written and read back a page at a time. It is the only way the
// program writes the board's flash.
class BoardBootLoader {
public:
    virtual ~BoardBootLoader() = default;

    // Resets the board into its boot loader and makes sure that the boot loader answers;
    // raises a Refusal with the remedy where none does.
    virtual void open() = 0;

    // What answered, for the first line: the board's port, the boot loader, its rate.
    virtual std::string shownName() const = 0;

    // Bytes of a page; an address is a multiple of it.
    virtual std::size_t pageSize() const = 0;
    // Bytes of flash below the boot section, which the boot loader keeps for itself.
    virtual std::size_t applicationSize() const = 0;

    virtual void writePage(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;
    virtual void readPage(std::uint32_t address, std::span<std::uint8_t> bytes) = 0;

    // Leaves the boot loader: the board starts what was written.
    virtual void leave() = 0;
};

}  // namespace pelorin
