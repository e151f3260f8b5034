/*
 * Fetches a signed JSON feed and tells a delegate whether it names a version newer than the
 * running application. startUpdater() arms a timer; the timer and checkForUpdates() both go
 * through check(), which allows one transfer at a time. The reply reaches finished(), which has
 * readUpdateFeed() verify and parse it, then compares versions and reports the outcome. The
 * automatic setting and the time of the last check live in Defaults and are read afresh for each
 * scheduling. The transfer and the Ed25519 check come from the "updates" module, looked up at each
 * use.
 */
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QVersionNumber>

#include "platform/Defaults.h"
#include "platform/Modules.h"
#include "platform/Updater.h"

namespace {

constexpr qint64 feedSizeLimit = 256 * 1024;
constexpr int transferTimeoutMilliseconds = 30'000;
constexpr qint64 checkIntervalSeconds = 24 * 60 * 60;
// The first automatic check waits a little, so a launch is not slowed by it.
constexpr int launchDelayMilliseconds = 60'000;

QByteArray strictBase64(const QString& text) {
    // Without the abort option Qt skips characters outside the alphabet, so damaged text would
    // still decode to something. Invalid text and empty text both come back as an empty array.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

class BuiltInUpdater : public QObject, public Updater {
public:
    BuiltInUpdater(QUrl feed, QByteArray publicKey, UpdaterDelegate* delegate)
        : feed(std::move(feed)), publicKey(std::move(publicKey)), delegate(delegate) {
        // The timer fires once, so its handler must arm the next wait itself.
        schedule.setSingleShot(true);
        QObject::connect(&schedule, &QTimer::timeout, this, [this] {
            if (automaticallyChecksForUpdates()) check();
            scheduleNextCheck();
        });
    }

    void startUpdater() override {
        started = true;
        scheduleNextCheck();
    }

    void checkForUpdates() override { check(); }

    bool automaticallyChecksForUpdates() const override {
        return Defaults::standard().boolValue(UpdaterDefaults::automaticChecks).value_or(true);
    }

    void setAutomaticallyChecksForUpdates(bool on) override {
        Defaults::standard().setBool(UpdaterDefaults::automaticChecks, on);
        // Before startUpdater() the choice is only stored. Afterwards a change acts at once:
        // switching off stops the pending timer, switching on arms a new one.
        if (started) scheduleNextCheck();
    }

    // Nothing is ever downloaded; the setting is accepted so the driver can state its wish.
    void setAutomaticallyDownloadsUpdates(bool) override {}

    bool canCheckForUpdates() const override { return !running; }

    std::optional<QDateTime> lastUpdateCheckDate() const override {
        const std::optional<double> seconds = Defaults::standard().numberValue(UpdaterDefaults::lastCheck);
        if (!seconds) return std::nullopt;
        return QDateTime::fromSecsSinceEpoch(qint64(*seconds));
    }

    std::optional<QString> clearFeedURLFromUserDefaults() override {
        Defaults& defaults = Defaults::standard();
        const std::optional<QString> stored = defaults.stringValue(UpdaterDefaults::feedOverride);
        // Tested by presence, not by `stored`, so a value that does not read as a string is
        // removed too, although nullopt is returned.
        if (defaults.contains(UpdaterDefaults::feedOverride)) defaults.remove(UpdaterDefaults::feedOverride);
        return stored;
    }

private:
    void scheduleNextCheck() {
        schedule.stop();
        if (!automaticallyChecksForUpdates()) return;
        qint64 wait = launchDelayMilliseconds;
        if (const std::optional<QDateTime> last = lastUpdateCheckDate()) {
            const qint64 due = last->secsTo(QDateTime::currentDateTime());
            // `due` is the seconds since the last check. After 20 hours the wait is (86400 -
            // 72000) * 1000 = 14,400,000 ms; after 30 hours it is negative and the launch delay
            // wins.
            wait = std::max<qint64>(wait, (checkIntervalSeconds - due) * 1000);
        }
        // A last check dated in the future, as after the clock was set back, makes `due` negative
        // and the wait longer than a day. The cap limits it to 86,400,000 ms, which also fits the
        // timer's int.
        schedule.start(int(std::min<qint64>(wait, checkIntervalSeconds * 1000)));
    }

    void check() {
        if (running) return;
        const auto fetch = Modules::function<FetchUpdateFeed>("updates", fetchUpdateFeedSymbol);
        if (!fetch) {
            // Ends the cycle like a failed transfer, so the delegate is told before check()
            // returns.
            finished({}, QStringLiteral("The update check is not installed."));
            return;
        }
        running = fetch(feed, transferTimeoutMilliseconds, feedSizeLimit, this,
                        [this](const QByteArray& body, const QString& error) { finished(body, error); });
    }

    void finished(const QByteArray& body, QString error) {
        // Cleared before the delegate is called, so canCheckForUpdates() is already true inside
        // its callbacks.
        running = nullptr;
        // Failed checks are recorded too, so the daily interval also counts from them.
        Defaults::standard().setNumber(UpdaterDefaults::lastCheck, double(QDateTime::currentSecsSinceEpoch()));
        std::optional<FeedRelease> release;
        if (error.isEmpty()) {
            if (body.size() > feedSizeLimit) error = QStringLiteral("The update feed is too large.");
            else release = readUpdateFeed(body, publicKey, &error);
        }
        if (!release) {
            const UpdateError failure{UpdaterErrors::domain, UpdaterErrors::failed, error};
            delegate->updaterDidAbort(failure);
            delegate->updaterDidFinishUpdateCycle(failure);
            return;
        }
        if (isNewerVersion(release->version, QCoreApplication::applicationVersion())) {
            delegate->updaterDidFindValidUpdate();
            delegate->updaterDidFinishUpdateCycle(std::nullopt);
            return;
        }
        const UpdateError upToDate{UpdaterErrors::domain, UpdaterErrors::noUpdate, QStringLiteral("No newer version.")};
        delegate->updaterDidNotFindUpdate(upToDate);
        delegate->updaterDidFinishUpdateCycle(upToDate);
    }

    QUrl feed;
    QByteArray publicKey;
    // Not owned and called without a null test: it must outlive this object's checks.
    UpdaterDelegate* delegate;
    // Turns null by itself if the transfer object is deleted, so a vanished transfer does not
    // block later checks.
    QPointer<QObject> running;  // the transfer under way
    QTimer schedule;
    bool started = false;
};

}  // namespace

UpdateSettings UpdateSettings::ofBuild() {
    UpdateSettings settings;
#ifdef TARNWELL_UPDATE_FEED
    settings.feed = QStringLiteral(TARNWELL_UPDATE_FEED);
#endif
#ifdef TARNWELL_UPDATE_KEY
    settings.publicKey = QStringLiteral(TARNWELL_UPDATE_KEY);
#endif
    return settings;
}

std::unique_ptr<Updater> makeBuiltInUpdater(const QUrl& feed, const QByteArray& publicKey, UpdaterDelegate* delegate) {
    return std::make_unique<BuiltInUpdater>(feed, publicKey, delegate);
}

bool verifyEd25519(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey) {
    const auto verify = Modules::function<VerifyEd25519>("updates", verifyEd25519Symbol);
    // Without the module's function the answer is false, so no feed is accepted.
    return verify && verify(message, signature, publicKey);
}

std::optional<FeedRelease> readUpdateFeed(const QByteArray& feed, const QByteArray& publicKey, QString* error) {
    auto fail = [error](const char* text) -> std::optional<FeedRelease> {
        if (error) *error = QString::fromLatin1(text);
        return std::nullopt;
    };
    const QJsonDocument outer = QJsonDocument::fromJson(feed);
    if (!outer.isObject()) return fail("The update feed is not readable.");
    const QJsonValue releaseText = outer.object().value(QStringLiteral("release"));
    const QJsonValue signatureText = outer.object().value(QStringLiteral("signature"));
    if (!releaseText.isString() || !signatureText.isString()) return fail("The update feed is not readable.");
    const QByteArray release = strictBase64(releaseText.toString());
    // The signature covers the decoded bytes of `release`, so the layout of the outer JSON does
    // not matter. Those bytes are parsed only once they have passed.
    if (!verifyEd25519(release, strictBase64(signatureText.toString()), publicKey))
        return fail("The update feed is not signed by Tarnwell.");
    const QJsonDocument document = QJsonDocument::fromJson(release);
    const QJsonValue version = document.object().value(QStringLiteral("version"));
    // A version needs a leading number: "beta" is refused, while "1.2-beta" passes as 1.2.
    if (!document.isObject() || !version.isString() || QVersionNumber::fromString(version.toString()).isNull())
        return fail("The update feed names no version.");
    return FeedRelease{version.toString()};
}

bool isNewerVersion(const QString& candidate, const QString& current) {
    const QVersionNumber newer = QVersionNumber::fromString(candidate);
    // Segments compare as numbers, so 1.10 is newer than 1.9, and a suffix is ignored, so
    // "2.0-beta" is not newer than "2.0". An unreadable candidate is never newer; an unreadable
    // current version loses to any readable one.
    return !newer.isNull() && QVersionNumber::compare(newer, QVersionNumber::fromString(current)) > 0;
}
