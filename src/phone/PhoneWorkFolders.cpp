#include "phone/PhoneWorkFolders.h"

#include "platform/NativePath.h"
#include "platform/PrivateFolders.h"

PhoneWorkFolder makePhoneWorkFolder(const QString& prefix) {
    const PrivateFolders::Made made = PrivateFolders::make(prefix.toUtf8());
    if (made.error) return {QUrl(), made.error};
    return {urlFromNativePath(made.path), std::nullopt};
}

std::optional<QString> phonewirePathText(const QByteArray& path) {
    const QString text = QString::fromUtf8(path);
    if (text.toUtf8() != path) return std::nullopt;
    return text;
}
