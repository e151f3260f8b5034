#include "platform/LocalTime.h"

#include <atomic>
#include <chrono>

namespace {

constexpr qint64 never = -1;
std::atomic<qint64> zoneReadAt{never};  // steady clock, milliseconds

void readZoneWhenDue() {
    using namespace std::chrono;
    const qint64 now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    qint64 last = zoneReadAt.load(std::memory_order_relaxed);
    if (last != never && now - last < 3000) return;
    // One thread reads the zone; the others go on with the one read before.
    if (zoneReadAt.compare_exchange_strong(last, now)) ::tzset();
}

}  // namespace

std::optional<std::tm> localTimeOf(qint64 seconds) {
    readZoneWhenDue();
    const std::time_t instant = std::time_t(seconds);
    std::tm local{};
    if (!::localtime_r(&instant, &local)) return std::nullopt;
    return local;
}
