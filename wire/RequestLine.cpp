/*
 * Turns the bytes of a descriptor into request words and writes answers back. LineReader::next
 * cuts lines out of a buffer and calls fill() when no line feed is left in it; parseRequestLine
 * then splits a line into words. `start` marks the first byte not yet handed out, so bytes read
 * past one line wait for the next call.
 */
#include "wire/RequestLine.h"

#include "wire/WireJson.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace wire {

std::optional<std::vector<std::string>> parseRequestLine(std::string_view line) {
    // This depth admits the outer array alone, so [["a"]] already fails in the parser. An empty
    // array passes and gives an empty list, not none.
    const auto value = parse(line, requestDepth);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> words;
    words.reserve(value->size());
    for (const auto& element : *value) {
        if (!element.is_string()) return std::nullopt;
        words.push_back(element.get<std::string>());
    }
    return words;
}

LineReader::LineReader(int fd, std::size_t limit) : fd(fd), limit(limit) {}

bool LineReader::fill() {
    if (ended) return false;
    // Dropping the used bytes moves the rest to the front, so pointers into the buffer do not
    // survive this call; next() takes `from` anew on each pass.
    if (start > 0) {
        buffer.erase(0, start);
        start = 0;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
            return false;
        }
        buffer.append(chunk, std::size_t(n));
        return true;
    }
}

LineReader::Status LineReader::next(std::string& line) {
    bool tooLong = false;
    std::size_t scanned = 0;  // bytes of the current line already searched for its end
    for (;;) {
        const char* from = buffer.data() + start;
        const std::size_t available = buffer.size() - start;
        if (const void* feed = std::memchr(from + scanned, '\n', available - scanned)) {
            const std::size_t length = std::size_t(static_cast<const char*>(feed) - from);
            // The limit is inclusive: with a limit of 4, "abcd" fits and "abcde" does not. A line
            // that does not fit leaves `line` untouched.
            const bool fits = !tooLong && length <= limit;
            if (fits) line.assign(from, length);
            start += length + 1;
            return fits ? Status::line : Status::tooLong;
        }
        scanned = available;
        if (available > limit) {
            // Past the limit: keep nothing more of this line, only look for its end.
            tooLong = true;
            buffer.clear();
            start = 0;
            scanned = 0;
        }
        if (!fill()) {
            if (tooLong) {
                // The input ended inside the line: what was read of it since the last discard
                // is its tail, not a line of its own.
                buffer.clear();
                start = 0;
                return Status::tooLong;
            }
            if (start >= buffer.size()) return Status::end;
            // Once the input has ended, fill() returns before it compacts the buffer, so the last
            // line may begin at a non-zero `start`.
            line.assign(buffer, start, std::string::npos);
            buffer.clear();
            start = 0;
            return Status::line;
        }
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

}  // namespace wire
