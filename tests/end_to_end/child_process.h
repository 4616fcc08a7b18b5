#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <type_traits>

namespace pelorin::testing {

// Runs the work in a child process and hands back the plain value it returns. What uses a FUSE
// file that this process serves belongs there: a signal that ended this process while one of
// its threads waited for its own server thread's answer would leave it hanging in the kernel.
template <typename Result>
std::optional<Result> inChild(const std::function<Result()>& work) {
    static_assert(std::is_trivially_copyable_v<Result>);
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the standard streams and the channel stay open: a copy of the server's /dev/fuse
        // descriptor would keep the connection up after the server ended, with this process
        // waiting for an answer for good.
        constexpr int channelEnd = 3;
        ::dup2(channel[1], channelEnd);
        ::close_range(channelEnd + 1, ~0U, 0);
        const Result result = work();
        ::_exit(::write(channelEnd, &result, sizeof result) == sizeof result ? 0 : 1);
    }
    ::close(channel[1]);
    Result result{};
    const bool received = child > 0 && ::read(channel[0], &result, sizeof result) == sizeof result;
    ::close(channel[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return received ? std::optional(result) : std::nullopt;
}

}  // namespace pelorin::testing
