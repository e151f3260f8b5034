#pragma once

#include <QUrl>

#include <functional>
#include <optional>

// What the navigation pane learns of a pinned folder from the disk: the folder with its links
// resolved, and whether its row unfolds. Both are found off the main thread, one pin at a time:
// a pin on a mount that does not answer (a network share gone away) would otherwise hold up
// every window that lists its pins, at the start and at every change. Until its answer comes,
// a pin keeps its row with its stored path.
namespace PinResolution {

struct Facts {
    QUrl resolved;            // the pin in canonical form
    bool expandable = false;  // a folder the pane may unfold
};

// The facts of a local folder when they have arrived. Otherwise none, and they are asked for,
// once: a folder whose answer is awaited is not asked again, so a mount that hangs holds one
// of the pool's threads and no more. Answers arriving together are told to every window by one
// pins-changed notification. Main thread only.
std::optional<Facts> known(const QUrl& folder);

// Asks again for every folder known so far (a Refresh: a folder may have appeared, gone or been
// replaced by a link). The answers known keep serving until the new ones arrive; windows hear
// only of answers that differ.
void askAgain();

// Whether answers are still on their way.
bool awaiting();

// How tests stand in for the disk: `resolver` runs on the pool in place of the real lookup.
// Resetting forgets every answer; answers still on their way are dropped.
void setResolverForTesting(std::function<Facts(const QUrl&)> resolver);
void resetForTesting();

}  // namespace PinResolution
