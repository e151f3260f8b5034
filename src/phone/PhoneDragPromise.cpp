#include "phone/PhoneDragPromise.h"

#include "phone/PhoneClipboard.h"
#include "phone/PhoneTransfer.h"
#include "platform/TypeInfo.h"

#include <QMimeData>

PhoneDragPromise::PhoneDragPromise(PhoneItem item) : promised(std::move(item)) {}

QString PhoneDragPromise::fileType() const {
    if (promised.folder) return QStringLiteral("inode/directory");
    const QString type = TypeInfo::mimeTypeName(promised.name);
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}

QString PhoneDragPromise::fileName() const { return promised.name; }

QStringList PhoneDragPromise::writableTypes() const { return {PhoneClipboard::type()}; }

QByteArray PhoneDragPromise::data(const QString& type) const {
    return type == PhoneClipboard::type() ? PhoneClipboard::writer(promised) : QByteArray();
}

void PhoneDragPromise::writePromise(const QUrl& destination,
                                    std::function<void(const std::optional<Error>&)> completion) const {
    const QUrl folder = destination.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    PhoneTransfer::create()->download({promised}, folder, [completion](const std::optional<QString>& message) {
        if (message) completion(Error::make(QStringLiteral("Tarnwell.MTP"), 1, *message));
        else completion(std::nullopt);
    });
}

QMimeData* PhoneDragPromise::dragData(const QList<PhoneDragPromise>& promises) {
    auto* data = new QMimeData;
    QList<PhoneItem> items;
    for (const PhoneDragPromise& promise : promises) items.append(promise.promised);
    PhoneClipboard::write(*data, items);
    return data;
}
