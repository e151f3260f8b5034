#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/Error.h"

class Defaults;
class QPushButton;
class QWidget;
class BusyIndicator;
class TextLabel;

// Makes Tarnwell the application the desktop opens folders with, and gives that role back to
// the desktop's own file viewer, in one transaction that confirms every step by reading the
// settings back and puts the previous settings back when a change stops half-way. It also
// keeps the file-viewer preference (the application other programs reveal files with).
//
// On this desktop the folder application is the user's default for "inode/directory" in
// mimeapps.list; an application is named by the file URL of its desktop entry and identified
// by the entry's id. The desktop's own viewer is the folder application that was in place
// before Tarnwell took the role (recorded when it does), else the one in place now, else any
// other application that opens folders.
class DefaultBrowserSettings : public QObject {
    Q_OBJECT
public:
    // A property-list value exactly as stored; none when the preference is not set.
    using Preference = std::optional<QVariant>;

    // The system operations; the logic touches the system only through these.
    struct Environment {
        std::function<std::optional<QUrl>()> readFolderApplication;
        std::function<std::optional<QString>(const QUrl& application)> applicationIdentifier;
        std::function<Preference()> readFileViewer;
        std::function<bool(const Preference& value)> writeFileViewer;
        // The completion runs once, on any thread, with the system's error or none.
        std::function<void(const QUrl& application, std::function<void(std::optional<Error>)> completion)>
            setFolderApplication;
        std::function<bool(const QUrl& application)> applicationExists;
        // The name the desktop shows for the application; none when it has none.
        std::function<std::optional<QString>(const QUrl& application)> applicationName;

        // The binding to the desktop (GIO) and our own defaults.
        static Environment system();
    };

    struct Status {
        std::optional<QUrl> folderApplicationURL;
        std::optional<QString> folderIdentifier;
        Preference fileViewer;
        QString tarnIdentifier;
        // The desktop's own viewer as it stands now; empty when none is known.
        QString finderIdentifier;
        // The name the desktop shows for its own viewer; empty when none is known.
        QString finderName;

        std::optional<QString> fileViewerIdentifier() const;
        bool isTarnwellFileViewer() const;
        bool isTarnwellDefault() const;
        bool isFinderDefault() const;
        QString folderApplicationName() const;
        QString fileViewerName() const;
        // How texts name the desktop's own viewer: its name, else a description of the role.
        QString finderDisplayName() const;
    };

    struct ChangeError {
        QString message;
        QString errorDescription() const { return message; }
    };

    // Success with the settings read back, or a failure whose message the user reads unchanged.
    struct ChangeResult {
        std::optional<Status> status;
        std::optional<ChangeError> error;
        bool succeeded() const { return status.has_value(); }
        static ChangeResult success(const Status& status) { return {status, std::nullopt}; }
        static ChangeResult failure(const QString& message) { return {std::nullopt, ChangeError{message}}; }
    };
    using Completion = std::function<void(const ChangeResult&)>;

    static constexpr const char* didChangeNotification = "TarnwellDefaultBrowserDidChange";
    static constexpr const char* snapshotKey = "defaultBrowser.originalState.v1";
    // Where the desktop's previous folder application is recorded when Tarnwell takes its role.
    static constexpr const char* systemViewerKey = "defaultBrowser.systemViewer.v1";
    static constexpr const char* defaultIdentifier = "local.merrit.tarnwell.desktop";

    static DefaultBrowserSettings& shared();

    // `defaultsSuite` names the user-defaults suite of the records; `folderApplications` lists
    // the applications that open folders, of which the first that is not ours serves as the
    // desktop's viewer when nothing else is known.
    DefaultBrowserSettings(Environment environment, QString defaultsSuite, QUrl tarnApplicationURL,
                           QString tarnIdentifier, std::function<QList<QUrl>()> folderApplications = {});
    ~DefaultBrowserSettings() override;

    const Environment environment;
    const QString defaultsSuite;
    Defaults& defaults() const;
    const QUrl tarnApplicationURL;
    const QString tarnIdentifier;
    // True from the moment a change starts writing until it finishes; the application refuses
    // to quit meanwhile.
    bool isChanging = false;

    // --- The window (built on first use, kept for the life of the process)
    QPointer<QWidget> settingsController;
    QPointer<TextLabel> subtitleLabel;
    QPointer<TextLabel> folderStatusLabel;
    QPointer<TextLabel> viewerStatusLabel;
    QPointer<TextLabel> resultLabel;
    QPointer<TextLabel> noteLabel;
    QPointer<QPushButton> tarnButton;
    QPointer<QPushButton> finderButton;
    QPointer<BusyIndicator> progressIndicator;
    QMetaObject::Connection activationObserver;

    Status status() const;
    // The desktop's own viewer: its application and identifier, when one is known.
    struct Viewer {
        QUrl url;
        QString identifier;
    };
    std::optional<Viewer> finder() const;

    // An error and the errors under it (at most five) as "text [domain code]" joined by " → ".
    static QString describe(const Error& error);
    static bool equalPreferences(const Preference& a, const Preference& b);

    // Main thread only; each completes exactly once, inside the call or on a later turn of the
    // main queue once the system has answered.
    void makeTarnwellDefault(Completion completion);
    void restoreFinderDefault(Completion completion);
    void useTarnwellForReveal(Completion completion);
    void restoreFinderForReveal(Completion completion);

    // --- The window
    void presentSettingsWindow();
    void refreshWindow();
    void chooseTarnwell();
    void chooseFinder();
    void runWindowChange(bool restoreFinder);

private:
    struct Change;
    void change(const QUrl& target, const QString& identifier, const Preference& fileViewer, Completion completion);
    void changeFileViewer(const std::optional<QString>& identifier, Completion completion);
    void applyFileViewer(const std::shared_ptr<Change>& change);
    void rollback(const std::shared_ptr<Change>& change, const QString& message);
    void checkRecovery(const std::shared_ptr<Change>& change, const QString& message,
                       const std::optional<Error>& systemError);
    void finish(const std::shared_ptr<Change>& change, const ChangeResult& result);
    void preserveOriginalState(const Status& status);
    void recordSystemViewer(const Status& previous);
    void buildWindow();

    // The desktop's viewer, given what the folder application is now.
    std::optional<Viewer> finder(const std::optional<QUrl>& folderApplication,
                                 const std::optional<QString>& folderIdentifier) const;

    std::function<QList<QUrl>()> folderApplications;
};
