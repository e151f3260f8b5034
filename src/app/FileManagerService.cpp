#include "app/FileManagerService.h"

#include <QDBusConnectionInterface>
#include <QUrl>

#include <cstdio>

#include "app/AppDelegate.h"
#include "platform/NativePath.h"

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.FileManager1");
const QString objectPath = QStringLiteral("/org/freedesktop/FileManager1");

// The local file URLs among the URIs; anything else (another scheme, another host, a NUL in
// the path) names nothing we show.
QList<QUrl> localFiles(const QStringList& uris) {
    QList<QUrl> urls;
    if (uris.size() > FileManagerService::maximumItems)
        std::fprintf(stderr, "tarnwell: a request over the session bus named %lld items; only the first %d are looked at\n",
                     static_cast<long long>(uris.size()), FileManagerService::maximumItems);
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
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)) return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return true;
    bus.unregisterObject(objectPath);
    return false;
}

void FileManagerService::ShowFolders(const QStringList& uris, const QString&) {
    const QList<QUrl> urls = localFiles(uris);
    if (!urls.isEmpty()) delegate->receiveExternalURLs(urls, false);
}

void FileManagerService::ShowItems(const QStringList& uris, const QString&) {
    const QList<QUrl> urls = localFiles(uris);
    if (!urls.isEmpty()) delegate->receiveExternalURLs(urls, true);
}

void FileManagerService::ShowItemProperties(const QStringList& uris, const QString&) {
    const QList<QUrl> urls = localFiles(uris);
    if (!urls.isEmpty()) delegate->receiveExternalURLs(urls, true, true);
}
