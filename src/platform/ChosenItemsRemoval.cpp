#include "platform/ChosenItemsRemoval.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/Dispatch.h"

namespace {

// How many items are removed at once. The file system takes removals in different folders side by
// side; one at a time, the rename into a private work folder that a folder others may write to
// needs made two thousand folders chosen slower than `rm -rf`. Each lane has a Remover of its
// own (and so a work folder of its own where one is needed).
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
    // A lane no thread is free for finds its items taken by the others.
    Dispatch::concurrentPerform(lanesFor(items.size()), [&lane](qsizetype) { lane(); });
    return outcomes;
}
