/*
 * Moves the desktop's folder role between Tarnwell and another viewer, and sets or clears the
 * file-viewer preference, checking what was written by reading the settings back. A folder change
 * runs as a chain: change() validates and records the old state, the desktop's answer is passed to
 * the main thread, applyFileViewer() writes and verifies the preference, and finish() reports.
 * When a step fails after something may have moved, rollback() and checkRecovery() come before
 * finish(). A preference change runs whole inside changeFileViewer(). The steps of a chain share
 * one Change object, and isChanging turns away a second change until the first has ended.
 */
#include "settings/DefaultBrowserSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QVariantMap>

#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/FolderApplications.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"
#include "platform/PlatformNouns.h"

namespace {

const QString fileViewerKey = QStringLiteral("NSFileViewer");

// Ends the process through qFatal when the caller is on another thread than the application
// object. The changes rely on this because isChanging is a plain bool tested and set without a
// lock. With no application object there is no thread to compare with, so the check passes.
void requireMainThread(const char* message) {
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        qFatal("%s", message);
}

// The desktop shows no dialog of its own for the change: it only waits for its file
// associations to be written and read back.
QString alreadyWaiting() {
    return QStringLiteral("A default-browser change is still being saved. Wait for it to finish, then try again.");
}

// The encoded form is what finder() expects when it parses a recorded URL back with fromEncoded; a
// space in a path, for instance, is stored as %20.
QString urlText(const QUrl& url) { return QString::fromUtf8(url.toEncoded()); }

}  // namespace

// What one folder change carries from step to step. The callbacks hold it by shared_ptr, so it
// outlives the call that began the change. `previous` is the state that rollback() writes back and
// checkRecovery() compares with; `target`, `identifier` and `fileViewer` are what was asked for.
struct DefaultBrowserSettings::Change {
    Status previous;
    QUrl target;
    QString identifier;
    Preference fileViewer;
    Completion completion;
    // Set by rollback() and read by checkRecovery(), which may run on a later turn: a write-back
    // that failed must still count against the recovery by then.
    bool rollbackWrote = false;
};

// ---------------------------------------------------------------- the desktop

DefaultBrowserSettings::Environment DefaultBrowserSettings::Environment::system() {
    Environment made;
    made.readFolderApplication = [] { return FolderApplications::defaultApplication(); };
    made.applicationIdentifier = [](const QUrl& application) { return FolderApplications::identifier(application); };
    // The preference lives in our own defaults: the desktop has no setting of its own for it.
    made.readFileViewer = []() -> Preference {
        const QVariant stored = Defaults::standard().value(fileViewerKey);
        // An invalid variant means the key is not stored. It becomes none here, because
        // equalPreferences() treats none as equal to none but an invalid value as equal to
        // nothing, which would make verification fail.
        if (!stored.isValid()) return std::nullopt;
        return stored;
    };
    // Writing none removes the key instead of storing an empty value, so that reading it back
    // gives none again and a cleared preference can be verified.
    made.writeFileViewer = [](const Preference& value) {
        return value ? Defaults::standard().setValue(fileViewerKey, *value) : Defaults::standard().remove(fileViewerKey);
    };
    // This binding answers before it returns, while the contract allows an answer later and on any
    // thread. change() and rollback() handle both by passing the answer through
    // Dispatch::onMainFor.
    made.setFolderApplication = [](const QUrl& application, std::function<void(std::optional<Error>)> completion) {
        completion(FolderApplications::setDefaultApplication(application));
    };
    made.applicationExists = [](const QUrl& application) { return fm.fileExists(application); };
    made.applicationName = [](const QUrl& application) { return FolderApplications::displayName(application); };
    return made;
}

DefaultBrowserSettings& DefaultBrowserSettings::shared() {
    // Built on the first call and held by a plain pointer, so the destructor does not run for it
    // when statics are torn down at exit.
    static DefaultBrowserSettings* instance = [] {
        const QString id = QString::fromLatin1(defaultIdentifier);
        // Our desktop entry as installed; when it is not, where the user's own copy would go, so
        // that a change is refused as "could not be found" rather than aimed at nothing.
        const QUrl entry = FolderApplications::installedEntry(id).value_or(urlFromNativePath(QFile::encodeName(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/") +
            id)));
        return new DefaultBrowserSettings(Environment::system(), QString::fromLatin1(Defaults::standardSuite), entry, id,
                                          [] { return FolderApplications::applications(); });
    }();
    return *instance;
}

DefaultBrowserSettings::DefaultBrowserSettings(Environment environment, QString defaultsSuite, QUrl tarnApplicationURL,
                                               QString tarnIdentifier, std::function<QList<QUrl>()> folderApplications)
    : environment(std::move(environment)), defaultsSuite(std::move(defaultsSuite)),
      tarnApplicationURL(std::move(tarnApplicationURL)), tarnIdentifier(std::move(tarnIdentifier)),
      folderApplications(std::move(folderApplications)) {}

// The window is a separate top-level widget without a parent, so it is deleted here by hand. The
// QPointer is null if the window has already gone, and deleting null does nothing.
DefaultBrowserSettings::~DefaultBrowserSettings() {
    if (activationObserver) disconnect(activationObserver);
    delete settingsController.data();
}

Defaults& DefaultBrowserSettings::defaults() const { return Defaults::suite(defaultsSuite); }

// ---------------------------------------------------------------- status

std::optional<QString> DefaultBrowserSettings::Status::fileViewerIdentifier() const {
    // The type must be exactly a string. A stored number such as 5 could be converted to "5", but
    // it is reported as no identifier, and fileViewerName() then shows "Unrecognized preference".
    if (!fileViewer || fileViewer->typeId() != QMetaType::QString) return std::nullopt;
    return fileViewer->toString();
}

bool DefaultBrowserSettings::Status::isTarnwellFileViewer() const { return fileViewerIdentifier() == tarnIdentifier; }

namespace {

// The file viewer leaves revealing to the desktop's own viewer.
bool revealsWithFinder(const DefaultBrowserSettings::Status& status) {
    // An unset preference counts as the desktop's viewer. The emptiness test matters when no
    // viewer is known: without it, a stored empty string would equal the empty finderIdentifier
    // and pass for a match.
    return !status.fileViewer ||
           (!status.finderIdentifier.isEmpty() && status.fileViewerIdentifier() == status.finderIdentifier);
}

}  // namespace

// Both halves must hold. If folders open with Tarnwell but the preference also names Tarnwell,
// this is false, so the window keeps its button enabled, and pressing it clears the preference,
// since makeTarnwellDefault() asks for none.
bool DefaultBrowserSettings::Status::isTarnwellDefault() const {
    return folderIdentifier == tarnIdentifier && revealsWithFinder(*this);
}

bool DefaultBrowserSettings::Status::isFinderDefault() const {
    return !finderIdentifier.isEmpty() && folderIdentifier == finderIdentifier && revealsWithFinder(*this);
}

// Known identities come first, then the name the desktop gives, then the name of the entry file
// without its last extension.
QString DefaultBrowserSettings::Status::folderApplicationName() const {
    if (folderIdentifier == tarnIdentifier) return QStringLiteral("Tarnwell");
    if (!finderIdentifier.isEmpty() && folderIdentifier == finderIdentifier) return finderDisplayName();
    if (!folderApplicationURL) return QStringLiteral("Unavailable");
    if (const std::optional<QString> name = FolderApplications::displayName(*folderApplicationURL)) return *name;
    QString last = displayText(nativeName(*folderApplicationURL));
    if (last.isEmpty()) last = folderApplicationURL->fileName();
    // "org.example.Files.desktop" becomes "org.example.Files". A name whose only dot comes first,
    // such as ".desktop", has dot == 0 and is kept whole, as cutting there would leave nothing to
    // show.
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot > 0 ? last.left(dot) : last;
}

QString DefaultBrowserSettings::Status::fileViewerName() const {
    if (!fileViewer) return finderDisplayName() + QStringLiteral(" (system default)");
    const std::optional<QString> identifier = fileViewerIdentifier();
    if (!identifier) return QStringLiteral("Unrecognized preference");
    if (*identifier == tarnIdentifier) return QStringLiteral("Tarnwell");
    if (!finderIdentifier.isEmpty() && *identifier == finderIdentifier) return finderDisplayName();
    return *identifier;
}

QString DefaultBrowserSettings::Status::finderDisplayName() const {
    return finderName.isEmpty() ? PlatformNouns::systemFileViewerFallback : finderName;
}

// Reads the system anew on each call, with no cache, which is what lets the change steps use it as
// proof that a write took hold. The folder application just read is handed to finder(), so both
// parts of the result rest on the same reading.
DefaultBrowserSettings::Status DefaultBrowserSettings::status() const {
    Status read;
    read.tarnIdentifier = tarnIdentifier;
    read.folderApplicationURL = environment.readFolderApplication();
    if (read.folderApplicationURL) read.folderIdentifier = environment.applicationIdentifier(*read.folderApplicationURL);
    read.fileViewer = environment.readFileViewer();
    if (const std::optional<Viewer> viewer = finder(read.folderApplicationURL, read.folderIdentifier)) {
        read.finderIdentifier = viewer->identifier;
        if (environment.applicationName)
            read.finderName = environment.applicationName(viewer->url).value_or(QString());
    }
    return read;
}

std::optional<DefaultBrowserSettings::Viewer> DefaultBrowserSettings::finder() const {
    std::optional<QUrl> current = environment.readFolderApplication();
    std::optional<QString> identifier = current ? environment.applicationIdentifier(*current) : std::nullopt;
    return finder(current, identifier);
}

std::optional<DefaultBrowserSettings::Viewer> DefaultBrowserSettings::finder(
    const std::optional<QUrl>& folderApplication, const std::optional<QString>& folderIdentifier) const {
    // A candidate must still exist and still carry the identifier it is known by. This drops a
    // recorded viewer that was since uninstalled, or whose entry now belongs to something else,
    // and it keeps Tarnwell from being named as the viewer to restore.
    const auto usable = [this](const QUrl& url, const QString& identifier) {
        return !identifier.isEmpty() && identifier != tarnIdentifier && environment.applicationExists(url) &&
               environment.applicationIdentifier(url) == identifier;
    };
    // The application that opened folders before Tarnwell took the role, while it is installed.
    if (const std::optional<QVariantMap> recorded = defaults().dictionary(systemViewerKey)) {
        const QUrl url = QUrl::fromEncoded(recorded->value(QStringLiteral("folderApplicationURL")).toString().toUtf8(),
                                           QUrl::StrictMode);
        const QString identifier = recorded->value(QStringLiteral("folderIdentifier")).toString();
        if (url.isValid() && !url.isEmpty() && usable(url, identifier)) return Viewer{url, identifier};
    }
    // Else whatever the desktop opens folders with now, unless that is Tarnwell.
    if (folderApplication && folderIdentifier && !folderIdentifier->isEmpty() && *folderIdentifier != tarnIdentifier)
        return Viewer{*folderApplication, *folderIdentifier};
    // Else any other application that opens folders.
    if (folderApplications)
        for (const QUrl& url : folderApplications()) {
            const std::optional<QString> identifier = environment.applicationIdentifier(url);
            if (identifier && usable(url, *identifier)) return Viewer{url, *identifier};
        }
    return std::nullopt;
}

// ---------------------------------------------------------------- helpers

QString DefaultBrowserSettings::describe(const Error& error) {
    // The limit of five also ends the walk if the chain of errors is very long. Two levels read
    // like "Write failed [files 3] → Disk full [system 28]".
    QStringList parts;
    for (const Error* current = &error; current && parts.size() < 5; current = current->underlying.get())
        parts.append(current->message + QStringLiteral(" [") + current->domain + u' ' + QString::number(current->code) +
                     u']');
    return parts.join(QStringLiteral(" \u2192 "));
}

// Two unset preferences are equal, but an unset one differs from any stored value, and an invalid
// value equals nothing, not even another invalid one. Verification therefore fails rather than
// passes when a value cannot be judged.
bool DefaultBrowserSettings::equalPreferences(const Preference& a, const Preference& b) {
    if (!a && !b) return true;
    if (!a || !b || !a->isValid() || !b->isValid()) return false;
    return *a == *b;
}

// Keeps the state from before the first change and leaves it alone afterwards: once the key
// exists, later calls return without writing.
void DefaultBrowserSettings::preserveOriginalState(const Status& status) {
    Defaults& store = defaults();
    // Under the settings file's lock, so a second instance never replaces the first snapshot.
    store.exclusively([&] {
        if (store.contains(QString::fromLatin1(snapshotKey))) return;
        QVariantMap snapshot;
        snapshot.insert(QStringLiteral("capturedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        // Stored explicitly so that a reader can tell "no preference was set" from a value that is
        // merely absent from the snapshot.
        snapshot.insert(QStringLiteral("fileViewerWasPresent"), status.fileViewer.has_value());
        if (status.folderApplicationURL)
            snapshot.insert(QStringLiteral("folderApplicationURL"), urlText(*status.folderApplicationURL));
        if (status.folderIdentifier) snapshot.insert(QStringLiteral("folderIdentifier"), *status.folderIdentifier);
        if (status.fileViewer) snapshot.insert(QStringLiteral("fileViewer"), *status.fileViewer);
        // A snapshot that cannot be written does not stop the change.
        store.setDictionary(QString::fromLatin1(snapshotKey), snapshot);
    });
}

// Unlike the snapshot, this record is replaced at each takeover. If folders went from A to
// Tarnwell, then to B, then to Tarnwell again, the record names B while the snapshot still
// describes A. Tarnwell itself is skipped, since recording it would overwrite the viewer to go
// back to.
void DefaultBrowserSettings::recordSystemViewer(const Status& previous) {
    if (!previous.folderApplicationURL || !previous.folderIdentifier || *previous.folderIdentifier == tarnIdentifier)
        return;
    defaults().setDictionary(QString::fromLatin1(systemViewerKey),
                             {{QStringLiteral("folderApplicationURL"), urlText(*previous.folderApplicationURL)},
                              {QStringLiteral("folderIdentifier"), *previous.folderIdentifier}});
}

// ---------------------------------------------------------------- changes

void DefaultBrowserSettings::makeTarnwellDefault(Completion completion) {
    // The none passed here means that taking the folder role also clears any file-viewer
    // preference; restoreFinderDefault() does the same.
    change(tarnApplicationURL, tarnIdentifier, std::nullopt, std::move(completion));
}

void DefaultBrowserSettings::restoreFinderDefault(Completion completion) {
    // Checked here as well as in change(), because finder() reads the settings before change() is
    // reached.
    requireMainThread("Default-browser changes must begin on the main thread");
    if (const std::optional<Viewer> viewer = isChanging ? std::nullopt : finder())
        return change(viewer->url, viewer->identifier, std::nullopt, std::move(completion));
    // No viewer known: the ordinary refusal for a target that cannot be found (or the
    // "already waiting" answer while a change runs).
    change(QUrl(), QString(), std::nullopt, std::move(completion));
}

void DefaultBrowserSettings::useTarnwellForReveal(Completion completion) {
    changeFileViewer(tarnIdentifier, std::move(completion));
}

// Removes the preference instead of writing the viewer's identifier. With none, changeFileViewer()
// skips the check on Tarnwell's own entry, so the override can be cleared even after that entry is
// gone.
void DefaultBrowserSettings::restoreFinderForReveal(Completion completion) {
    changeFileViewer(std::nullopt, std::move(completion));
}

// Every refusal up to the start of writing answers the caller directly, leaves isChanging alone
// and posts no notification. Past that point the change must end in finish(), or isChanging would
// stay true and block later changes.
void DefaultBrowserSettings::change(const QUrl& target, const QString& identifier, const Preference& fileViewer,
                                    Completion completion) {
    requireMainThread("Default-browser changes must begin on the main thread");
    if (isChanging) return completion(ChangeResult::failure(alreadyWaiting()));
    if (target.isEmpty() || !environment.applicationExists(target) ||
        environment.applicationIdentifier(target) != identifier) {
        // The desktop names the applications that open folders by their desktop entries: a build
        // run from its folder has none installed until the user installs it.
        if (identifier == tarnIdentifier)
            return completion(ChangeResult::failure(
                QStringLiteral("Tarnwell's desktop entry, ") + tarnIdentifier +
                QStringLiteral(", is not installed where the desktop looks for applications, so the desktop cannot "
                               "open folders with Tarnwell. Install it with \u201Ccmake --install build\u201D in "
                               "Tarnwell's source folder, then try again. No settings were changed.")));
        return completion(ChangeResult::failure(QStringLiteral(
            "The requested application could not be found or its identity does not match. No settings were changed.")));
    }
    const Status previous = status();
    // rollback() needs both values: it compares the identifier and dereferences the URL. Without
    // them a half-made change could not be undone, so none is begun.
    if (!previous.folderApplicationURL || !previous.folderIdentifier)
        return completion(ChangeResult::failure(
            PlatformNouns::operatingSystem +
            QStringLiteral(" did not report the current folder browser. No settings were changed because automatic "
                           "recovery would be unavailable.")));
    // Already as requested: succeeds without writing, and without taking a snapshot or posting a
    // notification.
    if (previous.folderIdentifier == identifier && equalPreferences(previous.fileViewer, fileViewer))
        return completion(ChangeResult::success(previous));

    // The old state is recorded before the first write, as afterwards it could no longer be read
    // from the system. isChanging is set before the window refresh, which reads it to disable the
    // buttons.
    preserveOriginalState(previous);
    if (identifier == tarnIdentifier) recordSystemViewer(previous);
    isChanging = true;
    refreshWindow();

    auto pending = std::make_shared<Change>(Change{previous, target, identifier, fileViewer, std::move(completion)});
    // The folder role is already right and just the preference differs, so the desktop is not
    // asked to set the same application again.
    if (previous.folderIdentifier == identifier) return applyFileViewer(pending);
    environment.setFolderApplication(target, [this, pending](std::optional<Error> error) {
        // The desktop may answer on any thread; everything else happens on the main one.
        Dispatch::onMainFor(this, [this, pending, error] {
            if (!error) return applyFileViewer(pending);
            // An error does not prove that nothing changed, so the settings are read again. If
            // both parts still match the old state there is nothing to undo and the change ends
            // here; otherwise it is rolled back.
            const Status now = status();
            if (now.folderIdentifier == pending->previous.folderIdentifier &&
                equalPreferences(now.fileViewer, pending->previous.fileViewer))
                return finish(pending, ChangeResult::failure(PlatformNouns::operatingSystem +
                                                             QStringLiteral(" did not change the folder browser: ") +
                                                             describe(*error) +
                                                             QStringLiteral(" No settings were changed.")));
            rollback(pending, PlatformNouns::operatingSystem +
                                  QStringLiteral(" could not finish changing the folder browser: ") + describe(*error));
        });
    });
}

// The folder role is confirmed before the preference is touched, since the desktop can report no
// error and still not hold the choice. After the write both are read again, because a successful
// write alone does not show that the values stand.
void DefaultBrowserSettings::applyFileViewer(const std::shared_ptr<Change>& pending) {
    if (status().folderIdentifier != pending->identifier)
        return rollback(pending,
                        PlatformNouns::operatingSystem + QStringLiteral(" did not confirm the requested folder browser."));
    if (!environment.writeFileViewer(pending->fileViewer))
        return rollback(pending, QStringLiteral("The file-viewer preference could not be saved."));
    const Status now = status();
    if (now.folderIdentifier != pending->identifier || !equalPreferences(now.fileViewer, pending->fileViewer))
        return rollback(pending, QStringLiteral("The new default-browser settings could not be verified."));
    finish(pending, ChangeResult::success(now));
}

void DefaultBrowserSettings::rollback(const std::shared_ptr<Change>& pending, const QString& message) {
    // The preference is written back even when applyFileViewer() had not reached its own write;
    // that merely stores the old value again.
    pending->rollbackWrote = environment.writeFileViewer(pending->previous.fileViewer);
    // If the folder role did not move, or has already returned, the desktop is not asked again and
    // recovery is judged at once, with no system error to report.
    if (status().folderIdentifier == pending->previous.folderIdentifier) return checkRecovery(pending, message, std::nullopt);
    environment.setFolderApplication(*pending->previous.folderApplicationURL,
                                     [this, pending, message](std::optional<Error> error) {
                                         Dispatch::onMainFor(this, [this, pending, message, error] {
                                             checkRecovery(pending, message, error);
                                         });
                                     });
}

// Judges the recovery by what the settings now say. An error from the desktop does not count as
// failure if the old values are back; it is added to the message when they are not. A failed
// preference write does count, even if the value read matches.
void DefaultBrowserSettings::checkRecovery(const std::shared_ptr<Change>& pending, const QString& message,
                                           const std::optional<Error>& systemError) {
    const Status now = status();
    const bool restored = now.folderIdentifier == pending->previous.folderIdentifier &&
                          equalPreferences(now.fileViewer, pending->previous.fileViewer) && pending->rollbackWrote;
    if (restored) return finish(pending, ChangeResult::failure(message + QStringLiteral(" Previous settings were restored.")));
    QString text = message + QStringLiteral(" Automatic recovery could not restore every setting. Open Default folder "
                                            "browser and choose Restore ") +
                   now.finderDisplayName() + u'.';
    if (systemError) text += u' ' + PlatformNouns::operatingSystem + QStringLiteral(": ") + describe(*systemError);
    finish(pending, ChangeResult::failure(text));
}

void DefaultBrowserSettings::finish(const std::shared_ptr<Change>& pending, const ChangeResult& result) {
    // Cleared before the refresh, the notification and the completion, so that the buttons come
    // back to life and a completion may start another change without getting the "already waiting"
    // answer.
    isChanging = false;
    refreshWindow();
    Notifications::center().post(QString::fromLatin1(didChangeNotification), this);
    // Moved out before the call so that the shared Change no longer holds the callback or what it
    // captured, and a second finish() on the same object would find nothing to run.
    const Completion completion = std::move(pending->completion);
    pending->completion = nullptr;
    if (completion) completion(result);
}

// The preference alone, done within one call and so without a Change object or callbacks. The
// folder role stays as it is, so recordSystemViewer() is not needed, but the original state is
// still preserved.
void DefaultBrowserSettings::changeFileViewer(const std::optional<QString>& identifier, Completion completion) {
    requireMainThread("File-viewer changes must begin on the main thread");
    if (isChanging) return completion(ChangeResult::failure(alreadyWaiting()));
    if (identifier && (!environment.applicationExists(tarnApplicationURL) ||
                       environment.applicationIdentifier(tarnApplicationURL) != tarnIdentifier))
        return completion(ChangeResult::failure(
            QStringLiteral("Tarnwell could not be found or its identity does not match. No settings were changed.")));
    const Status previous = status();
    const Preference wanted = identifier ? Preference(QVariant(*identifier)) : std::nullopt;
    if (equalPreferences(previous.fileViewer, wanted)) return completion(ChangeResult::success(previous));

    preserveOriginalState(previous);
    isChanging = true;
    refreshWindow();
    ChangeResult result;
    const bool wrote = environment.writeFileViewer(wanted);
    const Status now = status();
    // Both the reported write and the value read back must agree before this counts as success.
    if (wrote && equalPreferences(now.fileViewer, wanted)) {
        result = ChangeResult::success(now);
    } else {
        // Puts the old value back, or removes the key if none was set, then verifies that too. The
        // message depends on the outcome: either the previous value was restored, or the user is
        // told which button clears the override.
        const bool wroteBack = environment.writeFileViewer(previous.fileViewer);
        const Status after = status();
        result = ChangeResult::failure(
            wroteBack && equalPreferences(after.fileViewer, previous.fileViewer)
                ? QStringLiteral("The file-viewer preference could not be saved and verified. Its previous value was "
                                 "restored.")
                : QStringLiteral("The file-viewer preference could not be saved and verified, and automatic recovery "
                                 "failed. Choose Restore ") +
                      after.finderDisplayName() + QStringLiteral(" to clear the override."));
    }
    isChanging = false;
    refreshWindow();
    Notifications::center().post(QString::fromLatin1(didChangeNotification), this);
    // Runs last, after isChanging is cleared, the same order as in finish(), so the callback sees
    // the final state and can begin another change.
    completion(result);
}
