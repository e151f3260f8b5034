#include "Progress.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

#include "wire/RequestLine.h"

namespace phonewire {

int replyChannel = -1;
int progressOut = -1;
double lastProgress = -1.0;
std::chrono::steady_clock::time_point lastProgressTime;

int transferProgress(uint64_t sent, uint64_t total, void const*) {
    // A phone that reports more sent than the total still writes no fraction above 1.
    const double fraction = total == 0 ? 0.0 : std::min(1.0, double(sent) / double(total));
    if (progressOut < 0) return 0;
    // The app ends a transfer that stays silent too long. A hundredth of a large file on a slow
    // phone can take longer than that, so a line also goes out after a while, moved or not.
    const auto now = std::chrono::steady_clock::now();
    const bool due = now - lastProgressTime >= std::chrono::seconds(2);
    if (fraction - lastProgress < 0.01 && sent != total && !due) return 0;
    lastProgress = fraction;
    lastProgressTime = now;

    // to_chars never looks at the locale, so the decimal separator is always a point.
    char line[64] = "{\"progress\":";
    char* end = line + sizeof(line);
    char* cursor = line + 12;
    const auto written = std::to_chars(cursor, end - 3, fraction, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) return 0;
    cursor = written.ptr;
    *cursor++ = '}';
    *cursor++ = '\n';
    // A failed progress line must not stop the transfer.
    wire::writeAll(progressOut, {line, std::size_t(cursor - line)});
    return 0;
}

}  // namespace phonewire
