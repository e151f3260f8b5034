/*
 * Words an item's type from its mode bits, the second function building its sentence on the first.
 */
#include "platform/ItemKind.h"

#include <sys/stat.h>

QString kindOfItem(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFIFO:
        return QStringLiteral("a named pipe");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("a device");
    case S_IFDIR:
        return QStringLiteral("a folder");
    default:
        return {};
    }
}

QString whatItemIs(const QString& name, mode_t mode, bool link) {
    const QString kind = kindOfItem(mode);
    if (kind.isEmpty()) return {};
    // One arg() call fills both places at once, so a name that itself contains "%2" stays as it
    // is.
    if (link) return QStringLiteral("\u201C%1\u201D is a link to %2").arg(name, kind);
    return QStringLiteral("\u201C%1\u201D is %2").arg(name, kind);
}
