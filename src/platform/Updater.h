#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "platform/Error.h"

class QObject;

// The software-update service as the application's update driver uses it. The driver makes one
// updater, tells it whether to check by itself, and hears back through four callbacks, always
// on the main thread. The built-in updater only finds out whether a newer release exists: it
// never downloads or runs anything.

using UpdateError = Error;

namespace UpdaterErrors {
inline const QString domain = QStringLiteral("local.merrit.tarnwell.updater");
inline constexpr int noUpdate = 1001;  // the check found nothing newer: not a failure
inline constexpr int failed = 1;       // the feed could not be read, or did not verify
}  // namespace UpdaterErrors

// The updater's own preferences in the standard defaults.
namespace UpdaterDefaults {
inline const QString automaticChecks = QStringLiteral("updater.automaticChecks");
inline const QString lastCheck = QStringLiteral("updater.lastCheckTime");
inline const QString feedOverride = QStringLiteral("updater.feedURL");
}  // namespace UpdaterDefaults

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void updaterDidFindValidUpdate() = 0;
    virtual void updaterDidNotFindUpdate(const UpdateError& error) = 0;
    virtual void updaterDidAbort(const UpdateError& error) = 0;
    virtual void updaterDidFinishUpdateCycle(const std::optional<UpdateError>& error) = 0;
};

class Updater {
public:
    virtual ~Updater() = default;
    virtual void startUpdater() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    // False while a check runs.
    virtual bool canCheckForUpdates() const = 0;
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    // Forgets a feed address someone stored in the defaults to redirect the checks; answers it.
    virtual std::optional<QString> clearFeedURLFromUserDefaults() = 0;
};

// Makes the updater, not yet started, reporting to `delegate`.
using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdaterDelegate* delegate)>;

// What the build says about updates: the feed's address and the Base64 of the 32-byte Ed25519
// key that signs it. Either is absent unless the build sets it.
struct UpdateSettings {
    std::optional<QString> feed;
    std::optional<QString> publicKey;
    static UpdateSettings ofBuild();
};

// The built-in updater: every day while automatic checks are on, and when asked, it reads the
// feed over https and reports an update when the feed carries a valid signature and names a
// version newer than this one.
//
// The feed is a JSON object {"release": <Base64 of the release document>, "signature": <Base64
// of the Ed25519 signature of those bytes>}; the release document is a JSON object whose
// "version" names the newest release ("1.4.2").
std::unique_ptr<Updater> makeBuiltInUpdater(const QUrl& feed, const QByteArray& publicKey, UpdaterDelegate* delegate);

// The newest version a feed announces, after checking its signature; an error text otherwise.
struct FeedRelease {
    QString version;
};
std::optional<FeedRelease> readUpdateFeed(const QByteArray& feed, const QByteArray& publicKey, QString* error);

// Whether `signature` is the Ed25519 signature of `message` under the 32-byte `publicKey`. The
// check is the module "updates" (platform/Modules.h), so a start does not load libcrypto; without
// the module no signature is valid.
bool verifyEd25519(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

// What the module offers, by this name.
using VerifyEd25519 = bool (*)(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
inline constexpr const char* verifyEd25519Symbol = "tarnwellVerifyEd25519";

// The module's other call: reads the feed at `feed` over the network (never from https down
// to http, at most `sizeLimit` bytes, giving up after `transferTimeout` milliseconds without
// progress) and hands `done` the body or an error text, on the calling thread. The answer is
// the transfer, a child of `parent`: deleting it cancels the read, and `done` is not called.
// Qt's network library is loaded with the module, not at every start.
using FetchUpdateFeed = QObject* (*)(const QUrl& feed, int transferTimeout, qint64 sizeLimit, QObject* parent,
                                     std::function<void(const QByteArray& body, const QString& error)> done);
inline constexpr const char* fetchUpdateFeedSymbol = "tarnwellFetchUpdateFeed";

// Whether `candidate` is a later version than `current` ("1.10" is later than "1.9").
bool isNewerVersion(const QString& candidate, const QString& current);
