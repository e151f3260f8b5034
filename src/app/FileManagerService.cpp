/*
 * Turns D-Bus calls that name folders or files into requests to the app delegate. Each exported
 * slot hands its arguments to take(), which queues them and returns, so the slot itself looks
 * nothing up. A zero-delay timer then runs serveCalls(), which filters the URIs, passes the local
 * ones to the delegate and sends the reply held back until then. The queue and the serving flag
 * belong together: while the flag is set, a pass is pending or running.
 */
#include "app/FileManagerService.h"

#include <QDBusConnectionInterface>
#include <QTimer>
#include <QUrl>

#include <cstdio>

#include "app/AppDelegate.h"
#include "platform/NativePath.h"

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

// The local file URLs among the URIs; anything else (another scheme, another host, a NUL in
// the path) names nothing we show. `notice` says when items were left out.
QList<QUrl> localFiles(const QStringList& uris, QString* notice) {
    QList<QUrl> urls;
    if (uris.size() > FileManagerService::maximumItems) {
        std::fprintf(stderr, "tarnwell: a request over the session bus named %lld items; only the first %d are looked at\n",
                     static_cast<long long>(uris.size()), FileManagerService::maximumItems);
        *notice = QStringLiteral("Only the first %1 requested items were looked at").arg(FileManagerService::maximumItems);
    }
    // The cap counts URIs before they are filtered: of 1200, the last 200 are ignored even if some
    // of the first 1000 are skipped below.
    for (const QString& uri : uris.mid(0, FileManagerService::maximumItems)) {
        const QUrl url(uri, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("file") || url.hasQuery() || url.hasFragment()) continue;
        if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) continue;
        QUrl local = url;
        local.setHost(QString());
        const QByteArray path = nativePath(local);
        if (!path.startsWith('/') || path.contains('\0')) continue;
        urls.append(urlFromNativePath(path));
    }
    return urls;
}

}  // namespace

FileManagerService::FileManagerService(AppDelegate* delegate, QObject* parent) : QObject(parent), delegate(delegate) {}

bool FileManagerService::registerOn(QDBusConnection bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    // The object goes up before the name is requested, so whoever sees the name owned finds the
    // object there. A failed request takes it down again.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)) return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return true;
    bus.unregisterObject(objectPath);
    return false;
}

void FileManagerService::ShowFolders(const QStringList& uris, const QString&) { take(false, false, uris); }

void FileManagerService::ShowItems(const QStringList& uris, const QString&) { take(true, false, uris); }

void FileManagerService::ShowItemProperties(const QStringList& uris, const QString&) { take(true, true, uris); }

void FileManagerService::take(bool reveal, bool properties, const QStringList& uris) {
    Call call;
    call.reveal = reveal;
    call.properties = properties;
    call.uris = uris;
    if (calledFromDBus()) {
        if (calls.size() >= maximumWaitingCalls) {
            sendErrorReply(QDBusError::LimitsExceeded,
                           QStringLiteral("Too many requests are waiting to be looked at. Ask again later."));
            return;
        }
        // Qt would otherwise answer as soon as the slot returns. The message and connection can
        // only be read while the slot runs, so the call keeps copies for the later reply.
        setDelayedReply(true);
        call.message = message();
        call.connection = connection();
    }
    calls.append(std::move(call));
    if (serving) return;
    serving = true;
    QTimer::singleShot(0, this, [this] { serveCalls(); });
}

void FileManagerService::serveCalls() {
    // One call at least, then as many as the turn's time allows.
    delegate->externalTurnLeft();
    // The queue is never empty here, as takeFirst() requires: take() appends before it starts the
    // timer, and the timer below is set only while calls remain.
    do {
        const Call call = calls.takeFirst();
        QString notice;
        const QList<QUrl> urls = localFiles(call.uris, &notice);
        std::optional<QString> refusal;
        // A call without any usable URI skips the delegate and still gets a normal reply, not an
        // error.
        if (!urls.isEmpty()) refusal = delegate->takeBusRequest(urls, call.reveal, call.properties, notice);
        // A call made inside the process carries a default message of another type, so nothing is
        // sent for it.
        if (call.message.type() == QDBusMessage::MethodCallMessage)
            call.connection.send(refusal ? call.message.createErrorReply(QDBusError::LimitsExceeded, *refusal)
                                         : call.message.createReply());
    } while (!calls.isEmpty() && delegate->externalTurnLeft());
    if (calls.isEmpty()) {
        serving = false;
        return;
    }
    QTimer::singleShot(0, this, [this] { serveCalls(); });
}
