#include "Command.h"
#include "Progress.h"
#include "WorkFile.h"
#include "platform/WorkRecord.h"
#include "wire/ServeLoop.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Reads one request per line until the input ends or a line is not a JSON array of strings;
// each reply is followed by one line feed. A line past the length limit is answered with a
// failure and the loop goes on.
int serve() {
    phonewire::persistent = true;
    wire::serveRequests(STDIN_FILENO, STDOUT_FILENO, phonewire::requestTooLongText,
                        [](const std::vector<std::string>& words) { phonewire::command(words); });
    phonewire::releaseSession();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Anything printed through stdio must reach whatever descriptor 1 is at that moment.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    phonewire::removeWorkFilesOnTermination();
    const int status = argc == 2 && std::strcmp(argv[1], "--serve") == 0
                           ? serve()
                           : phonewire::command(std::vector<std::string>(argv + 1, argv + argc));
    WorkRecord::forget();
    return status;
}
