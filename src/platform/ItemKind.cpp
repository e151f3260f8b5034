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

QString whatItemIs(const QString& name, mode_t mode) {
    const QString kind = kindOfItem(mode);
    if (kind.isEmpty()) return {};
    return QStringLiteral("\u201C%1\u201D is %2").arg(name, kind);
}
