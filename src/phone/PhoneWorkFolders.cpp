#include "phone/PhoneWorkFolders.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

PhoneWorkFolder makePhoneWorkFolder(const QString& prefix) {
    const QByteArray path = QFile::encodeName(fm.temporaryDirectory()) + '/' + prefix.toUtf8() +
                            QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    if (::mkdir(path.constData(), 0700) != 0) return {QUrl(), systemError(errno)};
    return {urlFromNativePath(path), std::nullopt};
}

std::optional<QString> phonewirePathText(const QByteArray& path) {
    const QString text = QString::fromUtf8(path);
    if (text.toUtf8() != path) return std::nullopt;
    return text;
}
