#pragma once

#include <cstdint>
#include <exception>

#include "errors/error_number.h"

namespace pelorin {

// A failure with its number from the console's error table. Handlers catch it exactly around
// the steps that their stage handles; anything else reaches the error report.
class NumberedError : public std::exception {
public:
    // site names the failing step within its stage, so that the report says where it happened.
    explicit NumberedError(ErrorNumber number, std::uint16_t site = 0)
        : number_(number), site_(site) {}

    ErrorNumber number() const { return number_; }
    std::uint16_t site() const { return site_; }
    const char* what() const noexcept override { return "numbered error"; }

private:
    ErrorNumber number_;
    std::uint16_t site_;
};

}  // namespace pelorin
