#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace pelorin {

// A port or a setting that can't be used: lines that say what was tried and what the user can
// do about it (code page 437). The run ends with status 1. The sequence shows a refusal that
// comes while it runs in its work area; one that comes while the platform is being built, before
// the screen opens, goes to standard error.
class Refusal : public std::exception {
public:
    explicit Refusal(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    const std::vector<std::string>& lines() const { return lines_; }
    const char* what() const noexcept override {
        return lines_.empty() ? "refused" : lines_.front().c_str();
    }

private:
    std::vector<std::string> lines_;
};

}  // namespace pelorin
