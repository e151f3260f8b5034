#include "Command.h"
#include "Progress.h"
#include "RequestLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Reads one request per line until the input ends or a line is not a JSON array of strings;
// each reply is followed by one line feed.
int serve() {
    phonewire::persistent = true;
    char* line = nullptr;
    std::size_t capacity = 0;
    for (;;) {
        const ssize_t length = getline(&line, &capacity, stdin);
        if (length < 0) break;
        const auto words = phonewire::parseRequestLine(QByteArray(line, int(length)));
        if (!words) break;
        phonewire::command(*words);
        phonewire::writeAll(STDOUT_FILENO, "\n", 1);
    }
    std::free(line);
    phonewire::releaseSession();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Anything printed through stdio must reach whatever descriptor 1 is at that moment.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 2 && std::strcmp(argv[1], "--serve") == 0) return serve();
    return phonewire::command(std::vector<std::string>(argv + 1, argv + argc));
}
