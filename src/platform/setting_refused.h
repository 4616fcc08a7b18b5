#pragma once

#include <stdexcept>

namespace pelorin {

// An environment setting with a value the program does not understand. Raised while the
// platform is being built, before the screen opens; main() prints the message and ends with 1.
class SettingRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace pelorin
