#pragma once

#include <chrono>
#include <optional>

// Waiting on a descriptor with a deadline, for the programs' own pipes and sockets.
namespace Poll {

using Clock = std::chrono::steady_clock;
// A moment to give up at; none waits for ever.
using Deadline = std::optional<Clock::time_point>;

// Whether `fd` became ready for `events` (POLLIN, POLLOUT) before the deadline passed; false
// also on an error of poll() itself.
bool waitFor(int fd, short events, const Deadline& deadline);

}  // namespace Poll
