#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

// The words of one request line (its line feed may be included): a JSON array whose elements
// are all strings, read strictly (see WireJson.h). None for anything else: not UTF-8, not
// JSON, not an array, an element that is not a string, a blank line.
std::optional<std::vector<std::string>> parseRequestLine(std::string_view line);

// Reads standard input (or any descriptor) one line at a time without ever holding more than
// `limit` bytes of a line: a longer line is read to its end (its line feed, or the end of the
// input) and dropped whole, so one runaway line neither grows the buffer without bound nor
// ends the loop, and no part of it is ever taken for a line.
class LineReader {
public:
    explicit LineReader(int fd, std::size_t limit);

    enum class Status { line, tooLong, end };
    // The next line without its line feed; a last line without one counts as well.
    Status next(std::string& line);

private:
    bool fill();

    int fd;
    std::size_t limit;
    std::string buffer;
    std::size_t start = 0;
    bool ended = false;
};

// Writes all of `bytes` to `fd`, going on after interruptions and short writes; false when a
// write fails (a pipe whose reader has gone, a full disk).
bool writeAll(int fd, std::string_view bytes);

}  // namespace wire
