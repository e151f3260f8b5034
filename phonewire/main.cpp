#include "Command.h"
#include "Progress.h"
#include "WorkFile.h"
#include "platform/WorkRecord.h"
#include "wire/RequestLine.h"
#include "wire/WireJson.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Reads one request per line until the input ends or a line is not a JSON array of strings;
// each reply is followed by one line feed. A line past the length limit is answered with a
// failure and the loop goes on.
int serve() {
    phonewire::persistent = true;
    wire::LineReader reader(STDIN_FILENO, wire::maximumLineBytes);
    std::string line;
    for (;;) {
        const auto status = reader.next(line);
        if (status == wire::LineReader::Status::end) break;
        if (status == wire::LineReader::Status::tooLong) {
            const std::string reply =
                wire::serialize(nlohmann::json{{"error", phonewire::requestTooLongText}}) + '\n';
            wire::writeAll(STDOUT_FILENO, reply);
            continue;
        }
        const auto words = wire::parseRequestLine(line);
        if (!words) break;
        phonewire::command(*words);
        wire::writeAll(STDOUT_FILENO, "\n");
    }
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
