// tarnwell-media --serve: answers the app's media requests (see MediaRequests.h), one line
// each, until its input ends or a line is not a JSON array of strings. The app starts it, gives
// each request a deadline and ends it when one passes; a file that crashes it costs that one
// answer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
}

#include "MediaRequests.h"
#include "wire/RequestLine.h"
#include "wire/ServeLoop.h"
#include "wire/WireJson.h"

namespace {

// A helper whose app has gone has no one to answer: while a long decode runs, the end of its
// input goes unnoticed, so the parent is watched as well.
void endWithParent() {
    const pid_t parent = ::getppid();
    std::thread([parent] {
        for (;;) {
            if (::getppid() != parent) ::_exit(0);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }).detach();
}

// A file of a hundred bytes can claim a gigabyte, which FFmpeg would allocate and fill before
// reading on, and up to four helpers run at once. No single allocation of FFmpeg's may pass
// what the largest frames of real films need, and no helper may hold more than about a
// gigabyte in all: a file that reaches either fails, and only its own request.
void limitMemory() {
    constexpr std::size_t largestAllocation = std::size_t(256) << 20;
    constexpr rlim_t addressSpace = rlim_t(1) << 30;
    av_max_alloc(largestAllocation);
#ifndef __SANITIZE_ADDRESS__
    // A build with the address sanitizer reserves terabytes of address space for its shadow, so
    // such a build keeps only the cap on single allocations.
    // Only ever lowered: a tighter limit someone set already, soft or hard, stays as it is.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_cur > addressSpace || limit.rlim_max > addressSpace)) {
        limit.rlim_cur = std::min(limit.rlim_cur, addressSpace);
        limit.rlim_max = std::min(limit.rlim_max, addressSpace);
        ::setrlimit(RLIMIT_AS, &limit);
    }
#endif
}

int serve() {
    limitMemory();
    endWithParent();
    wire::serveRequests(STDIN_FILENO, STDOUT_FILENO, "the request is too long", [](const std::vector<std::string>& words) {
        wire::writeAll(STDOUT_FILENO, wire::serialize(MediaRequests::answer(words)));
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return serve();
    std::fprintf(stderr, "usage: tarnwell-media --serve (started by Tarnwell)\n");
    return 2;
}
