#include "explorer/FolderName.h"

#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// The name of the last folder a phone location's "location" query records, if any.
QString phoneFolderName(const QUrl& url) {
    const QString encoded = QUrlQuery(url).queryItemValue("location", QUrl::FullyDecoded);
    if (encoded.isEmpty()) return {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromBase64(encoded.toLatin1()));
    const QJsonArray items = document.array();
    if (items.isEmpty()) return {};
    return items.last().toObject().value("name").toString();
}

}  // namespace

QString folderName(const QUrl& url) {
    if (url.scheme() == QLatin1String("android")) {
        const QString name = phoneFolderName(url);
        return name.isEmpty() ? QStringLiteral("Android USB") : name;
    }
    if (url.isLocalFile()) {
        const QByteArray last = nativeName(url);
        return last.isEmpty() || last == "/" ? PlatformNouns::rootVolumeName : displayText(last);
    }
    QString path = url.path();
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    const QString last = path.mid(path.lastIndexOf('/') + 1);
    if (path.isEmpty() || path == QLatin1String("/") || last.isEmpty()) return PlatformNouns::rootVolumeName;
    return last;
}
