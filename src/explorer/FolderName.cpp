/*
 * Names a location by the kind of its URL: a phone location by the last folder it records, a local
 * one by the end of its native path, others by the end of the URL path.
 */
#include "explorer/FolderName.h"

#include "phone/PhoneLocation.h"
#include "phone/PhoneName.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"

namespace {

// The name of the last folder a phone location records, if any.
QString phoneFolderName(const QUrl& url) {
    const auto folders = PhoneLocation::decode(url);
    if (!folders || folders->isEmpty()) return {};
    return folders->last().name;
}

}  // namespace

QString folderName(const QUrl& url) {
    if (url.scheme() == QLatin1String("android")) {
        // Empty when the URL does not decode as well as when it records no folder;
        // PhoneName::shown() answers for both.
        const QString name = phoneFolderName(url);
        return name.isEmpty() ? PhoneName::shown() : name;
    }
    if (url.isLocalFile()) {
        const QByteArray last = nativeName(url);
        return last.isEmpty() || last == "/" ? PlatformNouns::rootVolumeName : displayText(last);
    }
    // "/a/b/" is cut to "/a/b" and named "b"; a lone "/" is kept for the root test below.
    QString path = url.path();
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    const QString last = path.mid(path.lastIndexOf('/') + 1);
    if (path.isEmpty() || path == QLatin1String("/") || last.isEmpty()) return PlatformNouns::rootVolumeName;
    return last;
}
