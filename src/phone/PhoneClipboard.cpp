#include "phone/PhoneClipboard.h"

#include <QJsonDocument>
#include <QMimeData>

namespace PhoneClipboard {

namespace {

std::optional<PhoneItem> record(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return PhoneItem::fromJson(document.object());
}

}  // namespace

const QString& type() {
    static const QString name = QStringLiteral("local.tarnwell.phone-items");
    return name;
}

QByteArray writer(const PhoneItem& item) { return QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact); }

void write(QMimeData& data, const QList<PhoneItem>& items) {
    QByteArrayList lines;
    lines.reserve(items.size());
    for (const PhoneItem& item : items) lines.append(writer(item));
    data.setData(type(), lines.join('\n'));
}

QList<PhoneItem> read(const QMimeData* data) {
    QList<PhoneItem> items;
    if (!data || !data->hasFormat(type())) return items;
    for (const QByteArray& line : data->data(type()).split('\n'))
        if (auto item = record(line)) items.append(std::move(*item));
    return items;
}

}  // namespace PhoneClipboard
