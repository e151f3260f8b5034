/*
 * Runs a `PinnedStore` through its whole life on a randomly named defaults suite and a temporary
 * work folder. The entry function sets up the suite, the store and an observer that counts the
 * store's notifications, then hands them to one long sequence of checks. Those checks are not
 * independent: each works on the pin order and the folders left by the one before, so moving or
 * adding a step changes what later ones must expect. A failed check or file operation throws,
 * which ends the sequence, and the entry function turns the exception into its return value.
 */
#include "selftest/PinnedStoreSelfTest.h"

#include <QFile>
#include <QObject>
#include <QUuid>

#include <memory>

#include "navpane/PinnedStore.h"
#include "platform/Defaults.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/HomeFolders.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"

namespace {

const QString domain = QStringLiteral("PinnedStoreTests");

// Leaves the test at its first failure; caught at the end of runPinnedStoreTests, never lets
// anything else see it.
struct Stop {
    Error error;
};

void check(bool condition, const QString& message) {
    if (!condition) throw Stop{Error::make(domain, 2, message)};
}

// A `FileResult` holds an error when the operation failed and is empty when it succeeded, so a
// true value here means failure.
void require(const FileResult& result) {
    if (result) throw Stop{*result};
}

// Shared by the observer and the test body.
class NotificationCount {
public:
    int value = 0;
};

// Lists are compared as native path bytes, so two URLs written differently for one path still
// count as equal.
QList<QByteArray> paths(const QList<QUrl>& urls) {
    QList<QByteArray> result;
    for (const QUrl& url : urls) result.append(nativePath(url));
    return result;
}

// For expected lists: the store keeps resolved paths, so a work folder reached through a link
// would otherwise never equal what the store returns.
QList<QByteArray> canonicalPaths(const QList<QUrl>& urls) {
    QList<QByteArray> result;
    for (const QUrl& url : urls) result.append(nativePath(PinnedStore::canonical(url)));
    return result;
}

QStringList lastNames(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls) result.append(displayText(nativeName(url)));
    return result;
}

// Removes the observer, the suite and the work folder on every way out of the test.
struct CleanUp {
    // Refers to the caller's pointer, so this object must be declared after it and thus be
    // destroyed before it.
    std::unique_ptr<Defaults>& suite;
    QByteArray workFolder;
    QMetaObject::Connection observer;
    // The work folder may not exist yet: the seeding checks can fail before anything is created in
    // it.
    ~CleanUp() {
        Notifications::remove(observer);
        if (suite) suite->removeSuite();
        // Whatever is left of the work folder goes; an error here changes nothing of the outcome.
        if (itemExists(workFolder)) (void)removePrivateItem(workFolder);
    }
};

// Expects a store just built on an empty suite, with `count` already following its notifications.
void runChecks(Defaults& defaults, PinnedStore& store, NotificationCount& count, const QByteArray& workFolder) {
    const auto folder = [&](const QByteArray& relative) { return urlFromNativePath(workFolder + '/' + relative); };
    const QUrl project = folder("Project");
    const QUrl assets = folder("Project/Assets");
    const QUrl projectOld = folder("Project-old");
    const QUrl alias = folder("Alias");
    const QUrl notes = folder("notes.txt");
    const QUrl missing = folder("Missing");
    const QUrl renamed = folder("Renamed");
    const QUrl renamedAssets = folder("Renamed/Assets");
    // Builds another store on the same suite at each call, so the result shows what was saved, not
    // what `store` holds in memory.
    const auto newStoreURLs = [&] { return PinnedStore(defaults).urls(); };

    // A slot is a gap between pins, numbered from 0 before the moved pin is taken out; with three
    // pins the slots run from 0 to 3.
    const auto checkMove = [&](const QUrl& url, int slot, const QList<QUrl>& expected, const QString& message) {
        const int before = count.value;
        check(store.move(url, slot), message);
        check(paths(store.urls()) == canonicalPaths(expected), message + " order");
        check(count.value == before + 1, QStringLiteral("Each reorder must send exactly one change notification"));
    };

    // The desktop's own standard folders, each once, as the store keeps them (links resolved).
    QList<QByteArray> standard;
    // Two standard folders can resolve to the same place, which the store lists once, so the
    // expected list drops repeats too.
    for (const HomeFolder& folder : standardHomeFolders())
        if (const QByteArray path = nativePath(PinnedStore::canonical(folder.url)); !standard.contains(path))
            standard.append(path);
    check(paths(store.urls()) == standard, QStringLiteral("Default folders must seed only once"));

    // The loop walks a copy, because unpin() changes the store's list.
    const QList<QUrl> seeded = store.urls();
    for (const QUrl& url : seeded) store.unpin(url);
    // A new store must tell a list that was emptied from one that was never saved, and seed only
    // the latter.
    check(newStoreURLs().isEmpty(), QStringLiteral("An intentionally empty pinned list must remain empty"));

    // Also creates "Project" and the work folder on the way, which the link and the file below
    // rely on.
    require(createFolders(nativePath(assets)));
    require(createFolders(nativePath(projectOld)));
    require(createSymbolicLink(nativePath(project), nativePath(alias)));
    require(createFileExclusively(nativePath(notes), QByteArrayLiteral("test")));

    check(!store.pin(notes), QStringLiteral("Files must not be accepted as folders"));
    check(!store.pin(missing), QStringLiteral("New unavailable pins must be rejected"));
    const int firstCount = count.value;
    check(store.pin(project), QStringLiteral("A directory must be pinnable"));
    check(count.value == firstCount + 1, QStringLiteral("A changed pinned list must notify all windows"));
    check(!store.pin(alias), QStringLiteral("Symbolic links to an existing pin must be deduplicated"));
    check(!store.pin(childURL(project, ".")), QStringLiteral("Equivalent paths must be deduplicated"));
    // One more than `firstCount` is the pin of "Project" itself; the link and the "Project/."
    // spelling added nothing.
    check(count.value == firstCount + 1, QStringLiteral("No-op pins must not post a change notification"));
    check(store.pin(assets) && store.pin(projectOld), QStringLiteral("Distinct folders must be pinnable"));
    check(paths(newStoreURLs()) == paths(store.urls()), QStringLiteral("Pins must persist into a new store"));

    // The list is now Project, Assets, Project-old, and slot 0 puts Project-old in front of them
    // all.
    checkMove(projectOld, 0, {projectOld, project, assets}, QStringLiteral("Dragging upward must insert before the target"));
    // From Project-old, Project, Assets, slot 2 is the gap before Assets. Taking Project-old out
    // first shifts that gap to index 1, giving Project, Project-old, Assets.
    checkMove(projectOld, 2, {project, projectOld, assets},
              QStringLiteral("Dragging downward must adjust for the removed source"));
    checkMove(projectOld, 3, {project, assets, projectOld},
              QStringLiteral("Dragging to the last insertion slot must append"));

    const int secondCount = count.value;
    // Assets is at index 1, so slot 1 is the gap just before it and slot 2 the one just after;
    // either leaves the order as it is.
    check(!store.move(assets, 1) && !store.move(assets, 2),
          QStringLiteral("Both insertion slots beside the source must be no-ops"));
    check(!store.move(assets, -1) && !store.move(assets, 4), QStringLiteral("Invalid insertion slots must be rejected"));
    check(!store.move(notes, 0), QStringLiteral("Unpinned items must not enter the list through reordering"));
    check(!store.move(QUrl(QStringLiteral("https://example.com/folder")), 0),
          QStringLiteral("Non-file URLs must not be reorderable"));
    check(count.value == secondCount, QStringLiteral("Rejected and no-op moves must not send notifications"));

    // Opened before the next move, so this second store still holds Project, Assets, Project-old
    // when `store` saves a different order.
    PinnedStore other(defaults);
    checkMove(projectOld, 0, {projectOld, project, assets}, QStringLiteral("A reordered list must remain mutable"));
    // Applied to the saved order Project-old, Project, Assets, this gives Project-old, Assets,
    // Project. Working from its own older list, it would give Assets, Project-old, Project.
    check(other.move(project, 3), QStringLiteral("Another window must move using the latest persisted order"));
    store.reload();
    check(lastNames(store.urls()) == QStringList({"Project-old", "Assets", "Project"}),
          QStringLiteral("A stale window must preserve newer ordering when it reorders a pin"));
    check(paths(newStoreURLs()) == paths(store.urls()),
          QStringLiteral("Reordered pins must survive a new store and app restart"));

    check(other.unpin(projectOld), QStringLiteral("Unpin must remove a folder"));
    store.reload();
    check(!store.contains(projectOld), QStringLiteral("Reload must observe another window's changes"));
    check(!store.unpin(projectOld), QStringLiteral("Repeated unpin must be a no-op"));
    check(store.pin(projectOld), QStringLiteral("Unpinned folders can be pinned again"));

    // The folder is renamed on disk first; replace() then only brings the pins in line with it.
    require(renameWithoutReplacing(nativePath(project), nativePath(renamed)));
    check(store.replace(project, renamed), QStringLiteral("Renaming must update affected pins"));
    check(store.contains(renamed) && store.contains(renamedAssets),
          QStringLiteral("Renaming must include pinned descendants"));
    // "Project-old" begins with "Project" but is not inside it, so a plain prefix comparison of
    // paths would wrongly rewrite this pin.
    check(store.contains(projectOld), QStringLiteral("Renaming must preserve adjacent names with the same prefix"));
    check(!store.contains(project), QStringLiteral("The previous path must no longer be pinned"));

    // Takes "Renamed" and the "Assets" inside it off the disk while both stay pinned. Only a new
    // pin needs an existing folder; these must still move, reload and unpin.
    require(removePrivateItem(nativePath(renamed)));
    checkMove(renamed, 0, {renamed, renamedAssets, projectOld},
              QStringLiteral("Unavailable existing pins must still be reorderable"));
    PinnedStore reopened(defaults);
    check(reopened.contains(renamed), QStringLiteral("Unavailable existing pins must survive reopening"));
    check(reopened.unpin(renamed), QStringLiteral("Unavailable pins must still be removable"));
    const QList<QUrl> remaining = reopened.urls();
    for (const QUrl& url : remaining) reopened.unpin(url);
    check(newStoreURLs().isEmpty(), QStringLiteral("Removing every pin must stay empty on next launch"));
}

}  // namespace

std::optional<Error> runPinnedStoreTests() {
    const QString suiteName = QStringLiteral("Tarnwell.PinnedStoreTests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<Defaults> suite = std::make_unique<Defaults>(suiteName);
    // A suite that already holds pins is not isolated: the test would read someone's list.
    if (suite->contains(QString::fromLatin1(PinnedStore::defaultsKey)))
        return Error::make(domain, 1, QStringLiteral("Cannot create isolated preferences"));
    const QByteArray workFolder = QFile::encodeName(fm.temporaryDirectory()) + "/Tarnwell-pins-" +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    // Declared before the store, so on leaving, the store is destroyed first, then the suite is
    // removed, and the `suite` pointer goes last.
    CleanUp cleanUp{suite, workFolder, {}};

    PinnedStore store(*suite);
    NotificationCount count;
    QObject observerOwner;
    cleanUp.observer = Notifications::center().observe(
        QString::fromLatin1(PinnedStore::changedNotification), &observerOwner,
        [&count, &store](QObject* sender, const QVariantMap&) {
            // Other stores on the same suite also change pins during the run. Counting only this
            // sender keeps the "exactly one" checks exact.
            if (sender == &store) ++count.value;
        });
    try {
        runChecks(*suite, store, count, workFolder);
    } catch (const Stop& stop) {
        return stop.error;
    }
    return std::nullopt;
}
