// tarnwell-media --serve: answers the app's media requests (see MediaRequests.h), one line
// each, until its input ends or a line is not a JSON array of strings. The app starts it, gives
// each request a deadline and ends it when one passes; a file that crashes it costs that one
// answer.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

int serve() {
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
