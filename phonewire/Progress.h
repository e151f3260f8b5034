#pragma once

#include <chrono>
#include <cstdint>

// Progress lines of transfers. They go straight to the request's reply channel, ahead of the
// reply, because file descriptor 1 points at standard error while a request runs.
namespace phonewire {

// The saved standard output of the running request (its reply channel); -1 between requests.
extern int replyChannel;
// Where progress lines go; negative means nowhere (one-shot mode).
extern int progressOut;
// The fraction of the last progress line written in this request; -1 before the first.
extern double lastProgress;
// When that line was written.
extern std::chrono::steady_clock::time_point lastProgressTime;

// libmtp's progress callback: writes {"progress":F} when the fraction has grown by at least
// 0.01 since the last line, when 2 seconds have passed since it (the fraction may repeat), and
// always for the last call (sent == total). Always returns 0.
int transferProgress(uint64_t sent, uint64_t total, void const* data);

}  // namespace phonewire
