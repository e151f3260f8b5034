/*
 * Turns a URL into a content type through GIO, the type into installed applications, and an
 * application with local items into one launch. openItem and openWith find their application in
 * different ways but end in the same launch helper, which builds the file list and the
 * environment. What a lookup answers is copied out of the GIO objects into plain Application
 * values, so nothing returned depends on a GObject that has been released. Showing items in
 * another file manager takes a separate path over D-Bus, where a failure may become known only
 * after the function has returned.
 */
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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/ProgramEnvironment.h"

namespace {

// Owns one GObject reference.
template <typename T>
struct GObjectRef {
    T* object = nullptr;
    // Takes over the caller's reference without adding one, so it must be given a reference the
    // caller owns. A borrowed one would be released once too often. Null is accepted and means
    // that there is no object.
    explicit GObjectRef(T* take) : object(take) {}
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
    // A copy would release the same reference a second time. Declaring this also rules out moves,
    // so a holder is built in place from the call that makes the object.
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    explicit operator bool() const { return object != nullptr; }
};

// GIO may answer null for a text it does not have, such as the id of an application without a
// desktop entry. That becomes an empty string here.
QString fromUtf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Borrows `info` and copies its texts, so the result stays valid after the caller releases the
// object.
Workspace::Application describe(GAppInfo* info) {
    Workspace::Application application{fromUtf8(g_app_info_get_id(info)), fromUtf8(g_app_info_get_display_name(info)),
                                       {}, {}};
    // Only a desktop entry has a file of its own. For other kinds the path stays empty, and
    // applicationsForType leaves such applications out.
    if (G_IS_DESKTOP_APP_INFO(info)) {
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) {
            application.path = locationIdentity(QByteArray(file));
        }
    }
    // The icon is borrowed from `info` and must not be released here. An icon that is neither
    // themed nor a file leaves iconName empty.
    if (GIcon* icon = g_app_info_get_icon(info)) {
        if (G_IS_THEMED_ICON(icon)) {
            const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
            if (names && names[0]) application.iconName = fromUtf8(names[0]);
        } else if (G_IS_FILE_ICON(icon)) {
            // A file icon without a local path gives null here. The string is allocated for the
            // caller, and it holds file name bytes, so it is decoded as a file name and not as
            // UTF-8.
            if (char* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
                application.iconName = QFile::decodeName(path);
                g_free(path);
            }
        }
    }
    return application;
}

// The caller owns the reference returned. FALSE accepts applications that take only file paths,
// since the launch passes local files.
GAppInfo* defaultInfoFor(const QUrl& url) {
    const QString type = Workspace::contentType(url);
    if (type.isEmpty()) return nullptr;
    return g_app_info_get_default_for_type(type.toUtf8().constData(), FALSE);
}

// Items that are not local are skipped without an error: two files and a web address start the
// application with the two files. It fails only when no local item is left. `info` remains the
// caller's.
std::optional<Error> launch(GAppInfo* info, const QList<QUrl>& urls) {
    GList* files = nullptr;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        files = g_list_append(files, g_file_new_for_path(nativePath(url).constData()));
    }
    if (!files) return Error::make(QStringLiteral("Tarnwell.Workspace"), 1, QStringLiteral("There is nothing to open."));
    // The application is the user's: it starts with the user's environment, not with what this
    // program set for its own player.
    GObjectRef<GAppLaunchContext> context(g_app_launch_context_new());
    // An entry without a value means that the user does not have this variable, so it is removed
    // and not set to an empty text. Both calls change the launch context alone; this program's own
    // environment stays as it is.
    for (const auto& [name, value] : usersOwnValues()) {
        if (value) g_app_launch_context_setenv(context.object, name.constData(), value->constData());
        else g_app_launch_context_unsetenv(context.object, name.constData());
    }
    GError* error = nullptr;
    // The launch does not take over the list, so the list and the file objects in it are released
    // afterwards, whether it succeeded or not.
    const gboolean started = g_app_info_launch(info, files, context.object, &error);
    g_list_free_full(files, g_object_unref);
    std::optional<Error> failure;
    // The message is copied before the GError that holds it is freed below.
    if (!started)
        failure = Error::make(QStringLiteral("Tarnwell.Workspace"), error ? error->code : 1,
                              error ? fromUtf8(error->message) : QStringLiteral("The application could not be started."));
    if (error) g_error_free(error);
    return failure;
}

}  // namespace

namespace Workspace {

QString contentType(const QString& path) { return contentType(urlFromNativePath(QFile::encodeName(path))); }

QString contentType(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    GObjectRef<GFile> file(g_file_new_for_path(nativePath(url).constData()));
    // No flag against following links is given, so a link is examined as the item it points to. A
    // failed query leaves no info, which the caller sees as an empty type.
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

bool open(const QUrl& url) { return !openItem(url); }

std::optional<Error> openItem(const QUrl& url) {
    const auto failure = [](int code, const QString& message) {
        return Error::make(QStringLiteral("Tarnwell.Workspace"), code, message);
    };
    if (!url.isLocalFile()) return failure(1, QStringLiteral("The item is not on this computer."));
    const QByteArray path = nativePath(url);
    struct stat facts {};
    if (::stat(path.constData(), &facts) != 0) {
        // errno is kept at once because the lstat below may overwrite it. For a link to a missing
        // item stat fails but lstat succeeds, which gives code 3; for a missing item both fail,
        // and the first error is reported.
        const int code = errno;
        struct stat link {};
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // A link to itself, or to a link that leads back to it, points to no item either,
            // but looking for the item will not help.
            if (code == ELOOP) return failure(3, QStringLiteral("This link leads round in a loop and never reaches an item."));
            return failure(3, QStringLiteral("The item this link points to cannot be found."));
        }
        return systemError(code);
    }
    GObjectRef<GAppInfo> info(defaultInfoFor(url));
    if (!info) {
        // GIO calls a type it cannot tell "application/octet-stream", described as "unknown".
        const QString type = contentType(url);
        const bool known = !type.isEmpty() && !g_content_type_is_unknown(type.toUtf8().constData());
        char* described = known ? g_content_type_get_description(type.toUtf8().constData()) : nullptr;
        // When the type is unknown `described` is null. It then becomes an empty text, which
        // selects the first message below, and g_free accepts it.
        const QString kind = fromUtf8(described);
        g_free(described);
        return failure(4, kind.isEmpty() ? QStringLiteral("No application is set to open items of an unknown kind.")
                                         : QStringLiteral("No application is set to open items of the kind "
                                                          "\u201C%1\u201D.").arg(kind));
    }
    return launch(info.object, {url});
}

QList<Application> applicationsFor(const QUrl& url) { return applicationsForType(contentType(url)); }

QList<Application> applicationsForName(const QString& fileName) {
    gboolean uncertain = FALSE;
    // Without any data the guess rests on the name: "notes.txt" gives a plain text type. The
    // result is allocated and must be freed; how certain it is plays no part.
    char* type = g_content_type_guess(fileName.toUtf8().constData(), nullptr, 0, &uncertain);
    const QString guessed = fromUtf8(type);
    g_free(type);
    return applicationsForType(guessed);
}

QList<Application> applicationsForType(const QString& type) {
    if (type.isEmpty()) return {};
    QList<Application> found;
    GList* all = g_app_info_get_all_for_type(type.toUtf8().constData());
    for (GList* item = all; item; item = item->next) {
        const Application application = describe(G_APP_INFO(item->data));
        // An application made up from a command line has no entry file to tell it by.
        if (application.path.isEmpty()) continue;
        // GIO's order is kept and the first of several equal paths wins, so an entry reached a
        // second time through a link is dropped.
        const bool seen = std::any_of(found.begin(), found.end(),
                                      [&](const Application& earlier) { return earlier.path == application.path; });
        if (!seen) found.append(application);
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

std::optional<Application> applicationAt(const QByteArray& desktopEntryPath) {
    GObjectRef<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(desktopEntryPath.constData()));
    if (!info) return std::nullopt;
    return describe(G_APP_INFO(info.object));
}

std::optional<Error> openWith(const Application& application, const QList<QUrl>& urls) {
    // The path comes first because it names one exact entry file, while an id is looked up among
    // the installed entries.
    GObjectRef<GDesktopAppInfo> info(application.path.isEmpty()
                                         ? g_desktop_app_info_new(application.id.toUtf8().constData())
                                         : g_desktop_app_info_new_from_filename(application.path.constData()));
    if (!info)
        return Error::make(QStringLiteral("Tarnwell.Workspace"), 2,
                           QStringLiteral("\u201C%1\u201D is not an application that can be started.")
                               .arg(application.name.isEmpty() ? application.id : application.name));
    return launch(G_APP_INFO(info.object), urls);
}

// `fallback` must hold a function. It runs before this returns when no call can be made, otherwise
// later from the event loop; the early returns keep it from running twice.
void reveal(const QList<QUrl>& urls, std::function<void()> fallback, const QDBusConnection& connection,
            int timeoutMilliseconds) {
    static const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = connection;
    if (!bus.isConnected() || !bus.interface()) return fallback();
    // When this program owns the name itself, asking it would only come back here.
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(service);
    // The owner is a unique bus name such as ":1.42", comparable with this connection's own. A
    // failed query counts as no owner.
    if (!owner.isValid() || owner.value().isEmpty() || owner.value() == bus.baseService()) return fallback();
    QStringList uris;
    for (const QUrl& url : urls) uris.append(QString::fromUtf8(url.toEncoded()));
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << uris << QString();
    // Sending only queues the call; the other file manager may still fail or never answer, and
    // then the user would see nothing at all.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMilliseconds));
    // The watcher has no parent and deletes itself once answered, which also frees the stored
    // fallback. A timeout arrives as an error reply, so it takes the same path. Deletion is
    // deferred because the watcher is still emitting its signal.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = std::move(fallback)](QDBusPendingCallWatcher* answered) {
                         if (answered->isError()) fallback();
                         answered->deleteLater();
                     });
}

}  // namespace Workspace
