/*
 * Records why an undo left an item behind and turns a list of such records into the text of one
 * alert. Each LeftBehind factory fills in only the fields of its own reason, and leftBehindText
 * tells the reasons apart by which fields are set, so the two have to change together. The facts
 * about the disk are gathered when the record is made; the text is then built from the records
 * alone.
 */
#include "fileops/FileUndo.h"

#include <algorithm>

#include <sys/stat.h>

#include "explorer/ByteCount.h"
#include "fileops/FailureLines.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

namespace {

// The most names a sentence lists before it counts the rest.
constexpr qsizetype namesListed = 3;

QString quoted(const QString& name) { return QStringLiteral("\u201C%1\u201D").arg(name); }

// “a”, “b” and “c”; “a”, “b”, “c” and 12 more.
QString nameList(const QStringList& names) {
    // Needs at least one name, as takeLast below must find one. Five names give the first three
    // "and 2 more".
    QStringList shown;
    for (qsizetype i = 0; i < std::min(names.size(), namesListed); ++i) shown.append(quoted(names[i]));
    if (names.size() > namesListed)
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + formatGroupedNumber(names.size() - namesListed) +
               QStringLiteral(" more");
    // A single name returns here; below, it would come out with " and " in front of it and nothing
    // before that.
    if (shown.size() == 1) return shown.first();
    const QString last = shown.takeLast();
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString kindOf(const QByteArray& path) {
    struct stat facts {};
    // lstat, so a link is told as a link and not as what it points to. The item may have vanished
    // since the failure, and then the neutral word serves.
    if (::lstat(path.constData(), &facts) != 0) return QStringLiteral("item");
    if (S_ISDIR(facts.st_mode)) return QStringLiteral("folder");
    if (S_ISREG(facts.st_mode)) return QStringLiteral("file");
    if (S_ISLNK(facts.st_mode)) return QStringLiteral("link");
    return QStringLiteral("item");
}

// Which new items hold the names in one folder, and where.
struct TakenNames {
    // The parent of the wanted paths, not the folder where the items are left.
    QByteArray folder;
    QStringList names;
    QString kind;  // of all of them, or "item" where they differ
};

QString takenLine(const TakenNames& taken) {
    const QString where = displayText(taken.folder);
    if (taken.names.size() == 1)
        return QStringLiteral("A new %1 now holds the name %2 in %3.").arg(taken.kind, quoted(taken.names.first()), where);
    // A plain "s" is enough for the four words kindOf can return; a new kind with another plural
    // would need more here.
    QString kinds = taken.kind + QLatin1Char('s');
    kinds[0] = kinds[0].toUpper();
    return QStringLiteral("%1 now hold the names %2 in %3.").arg(kinds, nameList(taken.names), where);
}

// The items of one reason that concerns them all alike (their folder gone, their Trash out of
// reach), gathered to be told once: by the path the reason is about, in the order first met.
struct SharedReason {
    QByteArray path;
    QStringList names;
};

void gather(QList<SharedReason>& reasons, const QByteArray& path, const QString& name) {
    auto same = std::find_if(reasons.begin(), reasons.end(), [&](const SharedReason& reason) { return reason.path == path; });
    if (same == reasons.end()) {
        reasons.append({path, {}});
        // Appending may move the list's storage, so the iterator is taken anew.
        same = reasons.end() - 1;
    }
    same->names.append(name);
}

}  // namespace

LeftBehind LeftBehind::refused(const QString& refusal, const QByteArray& folder) {
    // The name stays empty, which is how leftBehindText knows that the sentence stands by itself.
    LeftBehind left;
    left.error = refusal;
    left.folder = folder;
    return left;
}

LeftBehind LeftBehind::noLongerThere(const QByteArray& name) {
    LeftBehind left;
    left.name = displayText(name);
    left.gone = true;
    return left;
}

LeftBehind LeftBehind::nameTaken(const QByteArray& wanted, const QByteArray& folder, bool inTrash) {
    LeftBehind left;
    left.name = displayText(lastComponent(wanted));
    left.folder = folder;
    left.inTrash = inTrash;
    left.taken = wanted;
    // Looked up now, while the newcomer that stood in the way is most likely still there.
    left.newcomer = kindOf(wanted);
    return left;
}

LeftBehind LeftBehind::folderGone(const QByteArray& name, const QByteArray& gone, const QByteArray& folder, bool inTrash) {
    LeftBehind left;
    left.name = displayText(name);
    left.folder = folder;
    left.inTrash = inTrash;
    left.folderNoLongerThere = gone;
    return left;
}

LeftBehind LeftBehind::trashUnreachable(const QByteArray& name, const QByteArray& volumeTop, const QByteArray& folder) {
    LeftBehind left;
    left.name = displayText(name);
    left.folder = folder;
    left.inTrash = true;
    left.trashOn = volumeTop;
    return left;
}

LeftBehind LeftBehind::failed(const QByteArray& name, const Error& error, const QByteArray& folder, bool inTrash) {
    LeftBehind left;
    // Only the system's bare words get the name: "File exists" becomes "a.txt: File exists". With
    // any other message the name stays empty and the message is listed as a sentence of its own.
    if (error.message == systemErrorText(error.code)) left.name = displayText(name);
    left.error = error.message;
    left.folder = folder;
    left.inTrash = inTrash;
    return left;
}

LeftBehind LeftBehind::at(const QByteArray& path, const Error& error, const QByteArray& wanted) {
    // Asked before the error is looked at: whatever went wrong, an item that is gone cannot be
    // tried again and has to drop out.
    if (!itemExists(path)) return noLongerThere(lastComponent(path));
    // The name must still be taken at this moment; if the newcomer has left since, the plain error
    // is told instead.
    if (error.code == EEXIST && !wanted.isEmpty() && itemExists(wanted)) return nameTaken(wanted, parentPath(path));
    return failed(lastComponent(path), error, parentPath(path));
}

UndoResult UndoResult::leaving(const LeftBehind& left) {
    UndoResult result;
    result.alert = leftBehindText({left});
    result.tookBack = false;
    // An item that still exists keeps the undo in its slot for another try; one that is gone lets
    // the slot empty.
    result.nothingLeft = left.gone;
    return result;
}

QString leftBehindText(const QList<LeftBehind>& left) {
    QList<ItemFailure> named;
    QStringList sentences;  // errors that name their items themselves
    QList<TakenNames> taken;
    QList<SharedReason> foldersGone, trashesOutOfReach;
    QStringList gone;
    QList<std::pair<QByteArray, bool>> places;
    for (const LeftBehind& item : left) {
        if (item.gone) {
            gone.append(item.name);
            // Skips the places below as well, since an item that is gone is left nowhere.
            continue;
        }
        // These three reasons are tested before the name and error, because their records carry a
        // name but no error and would otherwise read "a.txt: " with nothing after it.
        if (!item.folderNoLongerThere.isEmpty()) {
            gather(foldersGone, item.folderNoLongerThere, item.name);
        } else if (!item.trashOn.isEmpty()) {
            gather(trashesOutOfReach, item.trashOn, item.name);
        } else if (!item.taken.isEmpty()) {
            const QByteArray folder = parentPath(item.taken);
            auto same = std::find_if(taken.begin(), taken.end(), [&](const TakenNames& names) { return names.folder == folder; });
            if (same == taken.end()) {
                taken.append({folder, {}, item.newcomer});
                same = taken.end() - 1;
            }
            same->names.append(item.name);
            // Once mixed, the kind stays "item": a file, a folder and another file give "Items now
            // hold the names…".
            if (same->kind != item.newcomer) same->kind = QStringLiteral("item");
        } else if (item.name.isEmpty()) {
            sentences.append(item.error);
        } else {
            named.append({item.name, item.error});
        }
        // Places are gathered apart from the reasons, so ten items left in one folder for
        // different reasons name that folder once.
        const std::pair<QByteArray, bool> place{item.folder, item.inTrash};
        if (!places.contains(place)) places.append(place);
    }
    QStringList lines;
    if (!named.isEmpty()) lines.append(failureLines(named));
    // Named failures and sentences are each shortened on their own: twelve different sentences
    // give nine lines and one that counts the other three.
    if (!sentences.isEmpty()) lines.append(errorLines(sentences));
    for (const TakenNames& names : taken) lines.append(takenLine(names));
    for (const SharedReason& folder : foldersGone)
        lines.append(QStringLiteral("The folder %1 came from is no longer at %2.").arg(nameList(folder.names), displayText(folder.path)));
    for (const SharedReason& trash : trashesOutOfReach)
        lines.append(QStringLiteral("The Trash on %1 cannot be reached, so %2 %3 left in it.")
                         .arg(displayText(trash.path), nameList(trash.names),
                              trash.names.size() == 1 ? QStringLiteral("was") : QStringLiteral("were")));
    for (const auto& [folder, inTrash] : places)
        lines.append((inTrash ? QStringLiteral("Left in the Trash: ") : QStringLiteral("Left in ")) + displayText(folder));
    // The verb follows the number of items gone, not the number of names listed.
    if (!gone.isEmpty())
        lines.append(nameList(gone) + (gone.size() == 1 ? QStringLiteral(" is no longer there.") : QStringLiteral(" are no longer there.")));
    return lines.join(QLatin1Char('\n'));
}
