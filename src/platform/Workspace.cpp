#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QFile>
#include <QStringList>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "platform/NativePath.h"

namespace {

// Owns one GObject reference.
template <typename T>
struct GObjectRef {
    T* object = nullptr;
    explicit GObjectRef(T* take) : object(take) {}
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    explicit operator bool() const { return object != nullptr; }
};

QString fromUtf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

Workspace::Application describe(GAppInfo* info) {
    return {fromUtf8(g_app_info_get_id(info)), fromUtf8(g_app_info_get_display_name(info))};
}

GAppInfo* defaultInfoFor(const QUrl& url) {
    const QString type = Workspace::contentType(url);
    if (type.isEmpty()) return nullptr;
    return g_app_info_get_default_for_type(type.toUtf8().constData(), FALSE);
}

bool launch(GAppInfo* info, const QList<QUrl>& urls) {
    GList* files = nullptr;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        files = g_list_append(files, g_file_new_for_path(nativePath(url).constData()));
    }
    if (!files) return false;
    GError* error = nullptr;
    const gboolean started = g_app_info_launch(info, files, nullptr, &error);
    g_list_free_full(files, g_object_unref);
    if (error) g_error_free(error);
    return started;
}

}  // namespace

namespace Workspace {

QString contentType(const QString& path) { return contentType(urlFromNativePath(QFile::encodeName(path))); }

QString contentType(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    GObjectRef<GFile> file(g_file_new_for_path(nativePath(url).constData()));
    GObjectRef<GFileInfo> info(g_file_query_info(file.object, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info) return {};
    return fromUtf8(g_file_info_get_content_type(info.object));
}

std::optional<Application> defaultApplication(const QString& path) {
    return defaultApplication(urlFromNativePath(QFile::encodeName(path)));
}

std::optional<Application> defaultApplication(const QUrl& url) {
    GObjectRef<GAppInfo> info(defaultInfoFor(url));
    if (!info) return std::nullopt;
    return describe(info.object);
}

bool open(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    GObjectRef<GAppInfo> info(defaultInfoFor(url));
    if (!info) return false;
    return launch(info.object, {url});
}

bool openWith(const Application& application, const QList<QUrl>& urls) {
    GObjectRef<GDesktopAppInfo> info(g_desktop_app_info_new(application.id.toUtf8().constData()));
    if (!info) return false;
    return launch(G_APP_INFO(info.object), urls);
}

void reveal(const QList<QUrl>& urls, std::function<void()> fallback, const QDBusConnection& connection,
            int timeoutMilliseconds) {
    static const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = connection;
    if (!bus.isConnected() || !bus.interface()) return fallback();
    // When this program owns the name itself, asking it would only come back here.
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(service);
    if (!owner.isValid() || owner.value().isEmpty() || owner.value() == bus.baseService()) return fallback();
    QStringList uris;
    for (const QUrl& url : urls) uris.append(QString::fromUtf8(url.toEncoded()));
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << uris << QString();
    // Sending only queues the call; the other file manager may still fail or never answer, and
    // then the user would see nothing at all.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = std::move(fallback)](QDBusPendingCallWatcher* answered) {
                         if (answered->isError()) fallback();
                         answered->deleteLater();
                     });
}

}  // namespace Workspace
