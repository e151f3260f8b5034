#include "explorer/AddressParsing.h"

QUrl addressDestination(const QString& text, const QUrl& current, const QString& home) {
    QString path = text;
    if (path == QLatin1String("~")) path = home;
    else if (path.startsWith(QLatin1String("~/"))) path = home + path.mid(1);
    if (path.startsWith('/')) return QUrl::fromLocalFile(path);
    QString base = current.toLocalFile();
    if (!base.endsWith('/')) base += '/';
    return QUrl::fromLocalFile(base + path);
}

std::optional<QUrl> parentLocation(const QUrl& current) {
    QString path = current.toLocalFile();
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    if (path.isEmpty() || path == QLatin1String("/")) return std::nullopt;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return std::nullopt;
    return QUrl::fromLocalFile(slash == 0 ? QStringLiteral("/") : path.left(slash));
}
