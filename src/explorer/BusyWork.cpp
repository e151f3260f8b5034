/*
 * Words the two refusals shown while work runs, one for closing a window and one for quitting the
 * application. Both reduce the running list to its distinct kinds, turn each kind into a phrase,
 * join the phrases and build a title and a text around them. Nothing here keeps state, so the
 * wording depends on the caller's list alone.
 */
#include "explorer/BusyWork.h"

#include <QStringList>

#include <algorithm>

namespace {

// Each kind once, in the order it began.
std::vector<BusyWork> kindsOf(const std::vector<BusyWork>& running) {
    std::vector<BusyWork> kinds;
    // Two transfers followed by an undo give transfer, undo. The linear search stays cheap because
    // the result holds one entry per kind at most.
    for (const BusyWork work : running)
        if (std::find(kinds.begin(), kinds.end(), work) == kinds.end()) kinds.push_back(work);
    return kinds;
}

// What the work is called after "the current" ("transfer"), and with its article ("a file transfer").
QString noun(BusyWork work) {
    switch (work) {
    case BusyWork::transfer: return QStringLiteral("transfer");
    case BusyWork::compression: return QStringLiteral("compression");
    case BusyWork::linkCreation: return QStringLiteral("link creation");
    case BusyWork::permanentDeletion: return QStringLiteral("permanent deletion");
    case BusyWork::moveToTrash: return QStringLiteral("move to the Trash");
    case BusyWork::undo: return QStringLiteral("undo");
    }
    // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
    // when a new kind has no word here.
    return {};
}

QString withArticle(BusyWork work) {
    switch (work) {
    case BusyWork::transfer: return QStringLiteral("a file transfer");
    case BusyWork::compression: return QStringLiteral("a compression");
    case BusyWork::linkCreation: return QStringLiteral("a link creation");
    case BusyWork::permanentDeletion: return QStringLiteral("a permanent deletion");
    case BusyWork::moveToTrash: return QStringLiteral("a move to the Trash");
    case BusyWork::undo: return QStringLiteral("an undo");
    }
    return {};
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& words) {
    // value(0) yields an empty string for an empty list, where first() would require an element.
    if (words.size() < 2) return words.value(0);
    return words.first(words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + words.last();
}

QString capitalized(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

BusyRefusal closeRefusal(const std::vector<BusyWork>& running) {
    QStringList nouns;
    for (const BusyWork work : kindsOf(running)) nouns.append(noun(work));
    return {capitalized(listed(nouns)) + QStringLiteral(" in progress"),
            QStringLiteral("Wait for the current ") + listed(nouns) + QStringLiteral(" to finish before closing this window.")};
}

BusyRefusal quitRefusal(const std::vector<BusyWork>& running) {
    const std::vector<BusyWork> kinds = kindsOf(running);
    QStringList nouns;
    for (const BusyWork work : kinds) nouns.append(withArticle(work));
    // Kinds are counted, not jobs: two transfers still read "A file transfer is still running".
    const bool one = kinds.size() == 1;
    return {capitalized(listed(nouns)) + (one ? QStringLiteral(" is still running") : QStringLiteral(" are still running")),
            one ? QStringLiteral("Wait for it to finish before quitting.") : QStringLiteral("Wait for them to finish before quitting.")};
}
