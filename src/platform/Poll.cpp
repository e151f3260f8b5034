#include "platform/Poll.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace Poll {

namespace {

// Milliseconds left until `deadline` for poll(), -1 for none, 0 once it has passed.
int timeout(const Deadline& deadline) {
    if (!deadline) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<qint64>(left, 1 << 30));
}

}  // namespace

bool waitFor(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, timeout(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;  // the time is up
        if (errno != EINTR) return false;
    }
}

}  // namespace Poll
