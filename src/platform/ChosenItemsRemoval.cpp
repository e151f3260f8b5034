#include "platform/ChosenItemsRemoval.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace {

// How many items are removed at once. The file system takes removals in different folders side by
// side; one at a time, the rename into a private work folder that a folder others may write to
// needs made two thousand folders chosen slower than `rm -rf`. Each lane is a thread with a
// Remover of its own (and so a work folder of its own where one is needed).
int lanesFor(size_t items) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::min<size_t>({items, size_t(cores), 4}));
}

}  // namespace

std::vector<RemovalOutcome> removeChosenItems(const std::vector<ChosenForRemoval>& items, std::optional<ChangeMark> confirmedAt) {
    std::vector<RemovalOutcome> outcomes(items.size());
    // Each lane takes the next item not yet taken: one large folder holds up one lane only.
    std::atomic<size_t> next{0};
    const auto lane = [&] {
        Remover remover(confirmedAt);
        for (size_t at; (at = next.fetch_add(1, std::memory_order_relaxed)) < items.size();) {
            const ChosenForRemoval& item = items[at];
            RemovalOutcome& outcome = outcomes[at];
            outcome.failed = item.identity ? remover.removeChosenItem(item.path, *item.identity, &outcome.partly)
                                           : systemError(ENOENT);
        }
    };
    const int lanes = lanesFor(items.size());
    std::vector<std::thread> others;
    // A lane that cannot be started leaves its items to the others.
    try {
        for (int started = 1; started < lanes; ++started) others.emplace_back(lane);
    } catch (const std::system_error&) {
    }
    lane();
    for (std::thread& other : others) other.join();
    return outcomes;
}
