#include "phone/PhoneClipboard.h"

#include <QMimeData>

namespace PhoneClipboard {

namespace {

// One record, read as strictly as phonewire's lines: the clipboard is shared with every other
// program, and Qt's own parser is lenient. Wrapped in brackets, the text must give exactly one
// item, so an item cannot smuggle in a second.
std::optional<PhoneItem> record(const QByteArray& bytes) {
    const auto items = PhoneItem::listFromJson('[' + bytes + ']');
    if (!items || items->size() != 1) return std::nullopt;
    return items->first();
}

}  // namespace

const QString& type() {
    static const QString name = QStringLiteral("local.tarnwell.phone-items");
    return name;
}

QByteArray writer(const PhoneItem& item) { return item.toJsonText(); }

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
