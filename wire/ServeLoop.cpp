/*
 * Answers request lines in turn until the input ends, a line is malformed or a write fails. The
 * handler leaves its reply open, and the line feed written here completes it, so handlers must not
 * add their own.
 */
#include "wire/ServeLoop.h"

#include "wire/RequestLine.h"
#include "wire/WireJson.h"

namespace wire {

void serveRequests(int input, int output, std::string_view tooLongText, const RequestHandler& handle) {
    LineReader reader(input, maximumLineBytes);
    std::string line;
    for (;;) {
        const auto status = reader.next(line);
        if (status == LineReader::Status::end) return;
        if (status == LineReader::Status::tooLong) {
            if (!writeAll(output, serialize(nlohmann::json{{"error", tooLongText}}) + '\n')) return;
            continue;
        }
        const auto words = parseRequestLine(line);
        if (!words) return;
        handle(*words);
        if (!writeAll(output, "\n")) return;
    }
}

}  // namespace wire
