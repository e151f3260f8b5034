/*
 * Keeps a cache of what the disk said about each folder, filled by lookups on the pool but read
 * and written only on the main thread, so it needs no lock. known() serves the cache and starts
 * missing or outdated lookups through ask(); an answer that brings news makes tellWindows() post
 * the pins-changed notification, after which known() can serve it.
 */
#include "navpane/PinResolution.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QUuid>

#include "navpane/PinnedStore.h"
#include "navpane/SidebarTree.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"

namespace PinResolution {

namespace {

struct State {
    QHash<QByteArray, Facts> answers;  // by native path as asked
    QSet<QByteArray> awaited;
    QSet<QByteArray> outdated;  // answered, to be asked again
    // Answers of an earlier generation (before a reset) are dropped.
    QUuid generation = QUuid::createUuid();
    bool tellingScheduled = false;
    std::function<Facts(const QUrl&)> resolver;
};

State& state() {
    static State shared;
    return shared;
}

Facts fromDisk(const QUrl& folder) {
    const QUrl resolved = PinnedStore::canonical(folder);
    return {resolved, SidebarTreeBuilder::isExpandable(resolved)};
}

void tellWindows() {
    if (state().tellingScheduled) return;
    state().tellingScheduled = true;
    // Posting in a later main-thread turn lets answers that arrive before it share one
    // notification. The flag is cleared before the post, so news that comes afterwards can
    // schedule another.
    Dispatch::onMain([generation = state().generation] {
        if (generation != state().generation) return;
        state().tellingScheduled = false;
        Notifications::center().post(QString::fromLatin1(PinnedStore::changedNotification));
    });
}

void ask(const QByteArray& path) {
    State& shared = state();
    shared.awaited.insert(path);
    // Cleared when the lookup starts, not when it ends: an askAgain() during the lookup marks the
    // path again, and the next known() after the answer repeats it.
    shared.outdated.remove(path);
    // Generation and resolver are copied here, on the main thread, so the pool never touches the
    // shared state.
    Dispatch::onPool([path, generation = shared.generation,
                      resolve = shared.resolver ? shared.resolver : std::function<Facts(const QUrl&)>(fromDisk)] {
        const Facts facts = resolve(urlFromNativePath(path));
        Dispatch::onMain([path, generation, facts] {
            State& shared = state();
            if (generation != shared.generation) return;
            shared.awaited.remove(path);
            const auto before = shared.answers.constFind(path);
            // A first answer is always news. Later ones count only if they differ; otherwise each
            // refresh would notify the windows for nothing.
            const bool news = before == shared.answers.constEnd() || before->resolved != facts.resolved ||
                              before->expandable != facts.expandable;
            shared.answers.insert(path, facts);
            if (news) tellWindows();
        });
    });
}

}  // namespace

std::optional<Facts> known(const QUrl& folder) {
    if (!folder.isLocalFile()) return std::nullopt;
    State& shared = state();
    const QByteArray path = nativePath(folder);
    const bool waiting = shared.awaited.contains(path);
    if (const auto found = shared.answers.constFind(path); found != shared.answers.constEnd()) {
        if (!waiting && shared.outdated.contains(path)) ask(path);
        return *found;
    }
    if (!waiting) ask(path);
    return std::nullopt;
}

// Only marks the answers; a lookup starts when known() is next called for that folder, so folders
// nobody asks about cost nothing.
void askAgain() {
    State& shared = state();
    for (auto answer = shared.answers.constBegin(); answer != shared.answers.constEnd(); ++answer)
        shared.outdated.insert(answer.key());
}

// A scheduled notification counts too, so false means the news has also been posted.
bool awaiting() { return !state().awaited.isEmpty() || state().tellingScheduled; }

void setResolverForTesting(std::function<Facts(const QUrl&)> resolver) { state().resolver = std::move(resolver); }

void resetForTesting() {
    State& shared = state();
    shared.answers.clear();
    shared.awaited.clear();
    shared.outdated.clear();
    shared.generation = QUuid::createUuid();
    shared.tellingScheduled = false;
}

}  // namespace PinResolution
