#pragma once

#include <optional>
#include <string>

#include "image/serial_number.h"

namespace pelorin {

// What a run does with the device. Without a long option it programs, as it always has.
enum class Operation {
    program,  // erase if asked, write and verify every byte of the HEX file
    read,     // read the whole memory into a HEX file
    verify,   // compare every byte of the HEX file with the device, write nothing
};

// What the long options ask of the run.
struct RunOptions {
    Operation operation = Operation::program;
    std::string readFileName;     // --read=FILE: the file the memory goes into
    std::optional<int> lockMode;  // --lock=MODE: set after a programming run that verified
    bool repeat = false;          // --repeat: one chip after another, each after a question
    std::optional<SerialNumberPlace> serialNumber{};  // --serial-number=ADDR,LEN[,FORMAT]
    std::string serialFileName = "Pelorin.ser";       // --serial-file=FILE: the next number
    std::string logFileName{};                        // --log=FILE: a line for every chip; "" none
    std::string lineConnection{};     // --line=CONNINFO: the line's database; "" the files alone
    std::string lineName{"default"};  // --line-name=NAME: the line in that database

    bool operator==(const RunOptions&) const = default;
};

}  // namespace pelorin
