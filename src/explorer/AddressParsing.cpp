#include "explorer/AddressParsing.h"

#include "platform/NativePath.h"

namespace {

// A path that begins with several slashes is the same path as with one; left as it is, "//x"
// would read as a URL with the host "x" ("//1" becomes "/0.0.0.1").
QByteArray withOneLeadingSlash(QByteArray path) {
    qsizetype slashes = 0;
    while (slashes < path.size() && path[slashes] == '/') ++slashes;
    if (slashes > 1) path.remove(0, slashes - 1);
    return path;
}

}  // namespace

QUrl addressDestination(const QString& text, const QUrl& current, const QString& home) {
    // Typed text is UTF-8 on its way to the disk; the current folder keeps its own bytes.
    QByteArray path = text.toUtf8();
    const QByteArray homePath = home.toUtf8();
    if (path == "~") path = homePath;
    else if (path.startsWith("~/")) path = homePath + path.mid(1);
    if (path.startsWith('/')) return urlFromNativePath(withOneLeadingSlash(path));
    QByteArray base = nativePath(current);
    if (!base.endsWith('/')) base += '/';
    return urlFromNativePath(withOneLeadingSlash(base + path));
}

bool isLocalAddress(const QString& text) {
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~'));
}

std::optional<QUrl> parentLocation(const QUrl& current) {
    QByteArray path = nativePath(current);
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    if (path.isEmpty() || path == "/") return std::nullopt;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return std::nullopt;
    return urlFromNativePath(slash == 0 ? QByteArray("/") : path.left(slash));
}
