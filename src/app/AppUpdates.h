#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "platform/Updater.h"

// The application's one driver of software updates: whether updates are configured at all,
// starting the updater once per process with automatic checks on and automatic downloads off,
// the "Check for Updates…" command, and a short status sentence for the settings window. Every
// change of the status or of the update settings posts `changed` once.
class AppUpdates : public QObject, public UpdaterDelegate {
    Q_OBJECT
public:
    static constexpr const char* changed = "TarnwellUpdateStatusChanged";
    // The key that records that automatic checks were switched on for this user once.
    static constexpr const char* publicDefaultsKey = "updates.publicDefaults.v1";

    // The driver of the build's settings and the built-in updater.
    static AppUpdates& shared();
    AppUpdates(UpdateSettings settings, UpdaterFactory factory);
    ~AppUpdates() override;

    // Made by start(); kept for the rest of the process.
    std::unique_ptr<Updater> controller;
    QString status = QStringLiteral("Updates have not been checked yet.");
    // The self-test never starts the updater.
    bool selfTestRunning = false;

    bool configured() const;
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    std::optional<QDateTime> lastChecked() const;
    bool canCheck() const;

    void start();
    void checkForUpdates();
    void openReleaseNotes();
    // The release-notes page: the build's product site, else the feed's host.
    std::optional<QUrl> releaseNotesURL() const;

    void updaterDidFindValidUpdate() override;
    void updaterDidNotFindUpdate(const UpdateError& error) override;
    void updaterDidAbort(const UpdateError& error) override;
    void updaterDidFinishUpdateCycle(const std::optional<UpdateError>& error) override;

private:
    void setStatus(const QString& text);
    void notify();

    UpdateSettings settings;
    UpdaterFactory factory;
};
