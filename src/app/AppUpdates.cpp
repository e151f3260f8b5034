/*
 * Drives software updates from one shared object that sits between the settings window and an
 * updater made by a factory. Nothing runs until the feed address and the signing key both pass
 * their checks; start() then builds the updater once, and later calls return early. The updater
 * reports back through the delegate methods, which turn its results into a status sentence.
 * Listeners get a notification without content and read the new state from the object.
 */
#include "app/AppUpdates.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include "platform/Defaults.h"
#include "platform/Notifications.h"

namespace {

std::optional<QUrl> httpsFeed(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    // QUrl lowers the scheme it reports; the setting must say "https" itself.
    if (!url.isValid() || !text->startsWith(QLatin1String("https:")) || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    return url;
}

// Standard Base64 only: padded to whole groups, nothing outside the alphabet (no line breaks).
std::optional<QByteArray> signingKey(const std::optional<QString>& text) {
    // A 32-byte key takes 44 characters, padding included, so 44 % 4 == 0 passes here. Empty text
    // passes too, but decodes to 0 bytes and fails the length check below.
    if (!text || text->size() % 4 != 0) return std::nullopt;
    for (const QChar c : *text)
        if (c.unicode() > 127) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) return std::nullopt;
    return decoded.decoded;
}

}  // namespace

AppUpdates& AppUpdates::shared() {
    // Allocated once and never deleted, so the updater it owns is not torn down by static
    // destruction at exit.
    static AppUpdates* instance = [] {
        const UpdateSettings settings = UpdateSettings::ofBuild();
        auto* made = new AppUpdates(settings, [settings](UpdaterDelegate* delegate) {
            // Both dereferences rely on start() calling the factory only after configured() has
            // accepted these same settings.
            return makeBuiltInUpdater(*httpsFeed(settings.feed), *signingKey(settings.publicKey), delegate);
        });
        made->selfTestRunning = QCoreApplication::arguments().contains(QStringLiteral("--self-test"));
        return made;
    }();
    return *instance;
}

AppUpdates::AppUpdates(UpdateSettings settings, UpdaterFactory factory)
    : settings(std::move(settings)), factory(std::move(factory)) {}

AppUpdates::~AppUpdates() = default;

bool AppUpdates::configured() const { return httpsFeed(settings.feed) && signingKey(settings.publicKey); }

void AppUpdates::start() {
    if (!configured() || controller || selfTestRunning) return;
    Defaults& defaults = Defaults::standard();
    // Automatic checks are switched on once per user; a later choice of the user stands.
    if (defaults.boolValue(publicDefaultsKey) != true) {
        // A missing marker counts as not true, so the first start writes both keys. Later starts
        // find the marker and leave a stored "off" alone.
        defaults.setBool(UpdaterDefaults::automaticChecks, true);
        defaults.setBool(publicDefaultsKey, true);
    }
    controller = factory(this);
    controller->clearFeedURLFromUserDefaults();
    controller->setAutomaticallyDownloadsUpdates(false);
    controller->startUpdater();
}

bool AppUpdates::automaticallyChecks() const {
    if (controller) return controller->automaticallyChecksForUpdates();
    return Defaults::standard().boolValue(UpdaterDefaults::automaticChecks).value_or(true);
}

void AppUpdates::setAutomaticallyChecks(bool on) {
    // Must come before the write below: a first start stores true for automatic checks and would
    // overwrite a choice of "off" saved earlier.
    start();
    if (controller) controller->setAutomaticallyChecksForUpdates(on);
    Defaults::standard().setBool(UpdaterDefaults::automaticChecks, on);
    notify();
}

std::optional<QDateTime> AppUpdates::lastChecked() const {
    return controller ? controller->lastUpdateCheckDate() : std::nullopt;
}

bool AppUpdates::canCheck() const { return controller ? controller->canCheckForUpdates() : configured(); }

void AppUpdates::checkForUpdates() {
    if (!configured()) {
        setStatus(QStringLiteral("The update server is not configured."));
        return;
    }
    start();
    // Set before the check begins, so a result reported during the call is not overwritten by this
    // sentence.
    setStatus(QStringLiteral("Checking for updates…"));
    if (controller) controller->checkForUpdates();
}

std::optional<QUrl> AppUpdates::releaseNotesURL() const {
    QString host;
#ifdef TARNWELL_PRODUCT_SITE_HOST
    host = QStringLiteral(TARNWELL_PRODUCT_SITE_HOST);
#endif
    // Only the host is taken from the feed; its port, path and query do not reach the page's
    // address.
    if (host.isEmpty())
        if (const std::optional<QUrl> feed = httpsFeed(settings.feed)) host = feed->host();
    if (host.isEmpty()) return std::nullopt;
    QUrl page;
    page.setScheme(QStringLiteral("https"));
    page.setHost(host);
    page.setPath(QStringLiteral("/release-notes/"));
    return page;
}

void AppUpdates::openReleaseNotes() {
    if (const std::optional<QUrl> page = releaseNotesURL()) QDesktopServices::openUrl(*page);
}

void AppUpdates::updaterDidFindValidUpdate() { setStatus(QStringLiteral("A new update is available.")); }

void AppUpdates::updaterDidNotFindUpdate(const UpdateError&) { setStatus(QStringLiteral("You’re up to date.")); }

void AppUpdates::updaterDidAbort(const UpdateError& error) {
    // An abort can also mean that no update was found, which is shown as a normal result.
    if (error.domain == UpdaterErrors::domain && error.code == UpdaterErrors::noUpdate)
        setStatus(QStringLiteral("You’re up to date."));
    else
        setStatus(QStringLiteral("Couldn’t check for updates. Please try again."));
}

// The status keeps its sentence; the post lets listeners read the other values again, such as the
// last check date.
void AppUpdates::updaterDidFinishUpdateCycle(const std::optional<UpdateError>&) { notify(); }

void AppUpdates::setStatus(const QString& text) {
    status = text;
    notify();
}

void AppUpdates::notify() { Notifications::center().post(QString::fromLatin1(changed)); }
