#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "errors/error_number.h"

namespace pelorin {

// A failure with its number from the console's error table. Handlers catch it exactly around
// the steps that their stage handles; anything else reaches the error report.
class NumberedError : public std::exception {
public:
    // site names the failing step within its stage, so that the report says where it happened.
    explicit NumberedError(ErrorNumber number, std::uint16_t site = 0)
        : number_(number), site_(site) {}
    // detail: a line for the report that says what the failure met (code page 437).
    NumberedError(ErrorNumber number, std::string detail)
        : number_(number), site_(0), detail_(std::move(detail)) {}

    ErrorNumber number() const { return number_; }
    std::uint16_t site() const { return site_; }
    const std::string& detail() const { return detail_; }
    const char* what() const noexcept override { return "numbered error"; }

private:
    ErrorNumber number_;
    std::uint16_t site_;
    std::string detail_;
};

}  // namespace pelorin
