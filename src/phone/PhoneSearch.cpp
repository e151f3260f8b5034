/*
 * Searches names by folding both sides and looking for one inside the other. A walk alternates
 * between two steps: next takes a path off the stack and asks for that folder's listing, and
 * receive records matches, stacks the subfolders and schedules next again, until the stack is
 * empty and the completion runs. Nothing is interrupted by force: each walk carries a copy of the
 * shared generation, and its steps quit once the two differ.
 */
#include "phone/PhoneSearch.h"

#include "explorer/CountText.h"
#include "phone/PhoneBridge.h"
#include "platform/Dispatch.h"

#include <QSet>
#include <QUuid>

namespace {

// Case and diacritics folded away: decomposed, combining marks dropped, case-folded. No
// locale is involved, so the same text matches the same names everywhere.
QString folded(const QString& text) {
    // Decomposing splits an accented letter into its base letter and a mark, which the loop then
    // drops: "Café" and "CAFE" both end as "cafe".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) plain.append(c);
    return plain.toCaseFolded();
}

bool containsFolded(const PhoneItem& item, const QString& foldedText, bool hidden) {
    // `foldedText` must already be folded. The empty test is needed because every string contains
    // the empty one; a text of nothing but combining marks also folds to empty.
    return !foldedText.isEmpty() && PhoneSearch::visible(item, hidden) && folded(item.name).contains(foldedText);
}

}  // namespace

// What the walk and the object share: the walk's steps hold it, so a step that runs after the
// object is gone finds a changed generation and stops.
struct PhoneSearch::Shared {
    QUuid generation = QUuid::createUuid();
    Read read;
    std::function<void(int, int)> progress;
};

// Kept alive by the callbacks that wait for its next step. It holds Shared and not the
// PhoneSearch, so those callbacks may outlast the object.
struct PhoneSearch::Walk {
    std::shared_ptr<Shared> shared;
    QUuid token;
    // Each entry is a full path, storage first; an empty path stands for the list of storages.
    QList<QList<PhoneItem>> stack;
    // Keys already asked for, so a folder reported twice or inside itself cannot make the walk run
    // forever.
    QSet<QString> visited;
    QList<PhoneItem> results;
    Parents parents;
    int failures = 0;
    QString text;  // folded
    bool hidden = false;
    int scope = 0;
    Completion completion;

    bool current() const { return shared->generation == token; }
};

PhoneSearch::PhoneSearch() : shared(std::make_shared<Shared>()) {
    read = [](const QStringList& words, Reply reply) { PhoneBridge::run(words, {}, std::move(reply)); };
}

// Pending steps still hold Shared; the new generation is what makes them stop.
PhoneSearch::~PhoneSearch() { cancel(); }

void PhoneSearch::cancel() { shared->generation = QUuid::createUuid(); }

bool PhoneSearch::visible(const PhoneItem& item, bool hidden) {
    return hidden || !item.name.startsWith(QLatin1Char('.'));
}

bool PhoneSearch::matches(const PhoneItem& item, const QString& text, bool hidden) {
    return containsFolded(item, folded(text), hidden);
}

// The separator keeps pairs apart: storage 1 with object 23 gives "1:23", storage 12 with object 3
// gives "12:3".
QString PhoneSearch::key(const PhoneItem& item) {
    return QString::number(item.storage) + ':' + QString::number(item.id);
}

void PhoneSearch::start(const QString& text, int scope, const QList<PhoneItem>& history, const QList<PhoneItem>& base,
                        bool hidden, Completion completion) {
    // Comes first for every scope: it ends the earlier walk and sets the generation that the new
    // walk copies as its token below.
    cancel();
    const QString foldedText = folded(text);
    if (scope == thisFolder) {
        QList<PhoneItem> found;
        for (const PhoneItem& item : base)
            if (containsFolded(item, foldedText, hidden)) found.append(item);
        // Runs before start returns, with no parents and without a progress call.
        completion(found, {}, QStringLiteral("This folder"));
        return;
    }
    // The walk reads the callbacks as they are now; a later change applies to the next walk.
    shared->read = read;
    shared->progress = progress;
    auto walk = std::make_shared<Walk>();
    walk->shared = shared;
    walk->token = shared->generation;
    // One starting path. An empty history also begins at the storages, so the folder scope then
    // covers the whole phone.
    walk->stack = {scope == wholePhone ? QList<PhoneItem>() : history};
    walk->text = foldedText;
    walk->hidden = hidden;
    walk->scope = scope;
    walk->completion = std::move(completion);
    Dispatch::afterOnMain(startDelayMilliseconds, [walk] { next(walk); });
}

// Loops only to skip folders already visited; otherwise it sends one request and returns, and
// receive carries on from the reply.
void PhoneSearch::next(const std::shared_ptr<Walk>& walk) {
    for (;;) {
        if (!walk->current()) return;
        if (walk->stack.isEmpty()) {
            QString label = walk->scope == wholePhone ? QStringLiteral("This phone") : QStringLiteral("Folder + subfolders");
            if (walk->failures > 0)
                label += QStringLiteral(" \u00B7 ") +
                         countOf(walk->failures, QStringLiteral("unavailable folder"), QStringLiteral("unavailable folders"));
            // Stop the walk before handing over, so nothing of it runs again.
            walk->token = QUuid();
            walk->completion(walk->results, walk->parents, label);
            return;
        }
        // Taking the newest path gives depth first: after a folder lists B and then C, C and all
        // below it are read before B.
        const QList<PhoneItem> path = walk->stack.takeLast();
        const QString key = path.isEmpty() ? QStringLiteral("storages") : PhoneSearch::key(path.last());
        if (walk->visited.contains(key)) continue;
        walk->visited.insert(key);
        const QStringList words =
            path.isEmpty() ? QStringList() : QStringList{QString::number(path.last().storage), QString::number(path.last().id)};
        // The path is captured because it has left the stack, and receive needs it to build the
        // paths of the children.
        walk->shared->read(words, [walk, path](const PhoneReply& reply) { receive(walk, path, reply); });
        return;
    }
}

void PhoneSearch::receive(const std::shared_ptr<Walk>& walk, const QList<PhoneItem>& path, const PhoneReply& reply) {
    if (!walk->current()) return;
    // A failed folder is counted for the label and the walk goes on. Items that come with an error
    // are still used.
    if (reply.error) ++walk->failures;
    if (reply.items) {
        for (const PhoneItem& item : *reply.items) {
            // Skipping a hidden folder here also leaves out everything below it.
            if (!visible(item, walk->hidden)) continue;
            if (containsFolded(item, walk->text, walk->hidden)) {
                walk->results.append(item);
                walk->parents.insert(key(item), path);
            }
            // Folders are stacked whether or not they match. With path [S, A], a folder B goes on
            // as [S, A, B].
            if (item.folder) walk->stack.append(QList<PhoneItem>(path) << item);
        }
    }
    if (walk->shared->progress) walk->shared->progress(int(walk->visited.size()), int(walk->results.size()));
    // next checks the token again, so a progress callback that cancels or starts another search
    // ends this walk here.
    Dispatch::onMain([walk] { next(walk); });
}
