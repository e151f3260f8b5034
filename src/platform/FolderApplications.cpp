/*
 * Turns GIO's application records into entry URLs and back, so callers never hold a GIO object.
 * Lookups by URL or id load the entry afresh and keep nothing between calls. Records from GIO pass
 * through one conversion to a URL, which also absorbs null results, while failures come back as an
 * empty optional or an Error.
 */
#include "platform/FolderApplications.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/NativePath.h"

namespace {

// GIO returns null for text it lacks; that becomes an empty string, which the callers below test
// for.
QString fromUtf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Only an application backed by a desktop file has a URL to give; null, another kind of GAppInfo
// or an entry without a filename gives none.
std::optional<QUrl> entryURL(GAppInfo* info) {
    if (!info || !G_IS_DESKTOP_APP_INFO(info)) return std::nullopt;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
    if (!file) return std::nullopt;
    return urlFromNativePath(QByteArray(file));
}

// The entry read from its file; GIO gives it the id its place in the data folders makes.
GDesktopAppInfo* readEntry(const QUrl& entry) {
    const QByteArray path = nativePath(entry);
    if (path.isEmpty()) return nullptr;
    return g_desktop_app_info_new_from_filename(path.constData());
}

}  // namespace

namespace FolderApplications {

std::optional<QUrl> defaultApplication() {
    g_autoptr(GAppInfo) info = g_app_info_get_default_for_type(folderType, FALSE);
    return entryURL(info);
}

std::optional<QString> identifier(const QUrl& entry) {
    g_autoptr(GDesktopAppInfo) info = readEntry(entry);
    if (!info) return std::nullopt;
    const QString id = fromUtf8(g_app_info_get_id(G_APP_INFO(info)));
    if (id.isEmpty()) return std::nullopt;
    return id;
}

std::optional<QString> displayName(const QUrl& entry) {
    g_autoptr(GDesktopAppInfo) info = readEntry(entry);
    if (!info) return std::nullopt;
    const QString name = fromUtf8(g_app_info_get_display_name(G_APP_INFO(info)));
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<QUrl> installedEntry(const QString& id) {
    // An unknown id gives null, which the cast lets through and entryURL turns into none.
    g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new(id.toUtf8().constData());
    return entryURL(G_APP_INFO(info));
}

std::optional<Error> setDefaultApplication(const QUrl& entry) {
    g_autoptr(GDesktopAppInfo) info = readEntry(entry);
    if (!info)
        return Error::make(QStringLiteral("local.merrit.tarnwell.folder-application"), 1,
                           QStringLiteral("The application's desktop entry could not be read."));
    g_autoptr(GError) error = nullptr;
    if (g_app_info_set_as_default_for_type(G_APP_INFO(info), folderType, &error)) return std::nullopt;
    // A refusal that left no GError still has to be reported, since an empty result means success
    // here.
    if (!error) return Error::make(QStringLiteral("g-io-error-quark"), G_IO_ERROR_FAILED, QStringLiteral("Failed"));
    return Error::make(fromUtf8(g_quark_to_string(error->domain)), error->code, fromUtf8(error->message));
}

QList<QUrl> applications() {
    QList<QUrl> found;
    g_autoptr(GAppInfo) chosen = g_app_info_get_default_for_type(folderType, FALSE);
    // The default goes in first and the loop skips URLs already found: with B the default and A,
    // B, C listed, the result is B, A, C.
    if (const std::optional<QUrl> url = entryURL(chosen)) found.append(*url);
    GList* all = g_app_info_get_all_for_type(folderType);
    for (GList* item = all; item; item = item->next)
        if (const std::optional<QUrl> url = entryURL(G_APP_INFO(item->data)); url && !found.contains(*url))
            found.append(*url);
    // The list and a reference to each item belong to the caller, so both are released, after the
    // last URL has been read.
    g_list_free_full(all, g_object_unref);
    return found;
}

}  // namespace FolderApplications
