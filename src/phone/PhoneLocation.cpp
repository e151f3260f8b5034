#include "phone/PhoneLocation.h"

#include <QUrlQuery>

namespace PhoneLocation {

std::optional<QList<PhoneItem>> decode(const QUrl& url) {
    if (url.scheme() != QLatin1String("android")) return std::nullopt;
    // QUrlQuery leaves a "+" a "+"; Base64 needs it.
    const QString value = QUrlQuery(url).queryItemValue(QStringLiteral("location"), QUrl::FullyDecoded);
    if (value.isEmpty()) return QList<PhoneItem>();
    // Anything but the alphabet and its padding is refused, not skipped: a lenient reader
    // finds a folder in text that names none.
    const QByteArray text = value.toLatin1();
    if (text.size() % 4 != 0 || QString::fromLatin1(text) != value) return std::nullopt;
    const auto bytes = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    auto items = PhoneItem::listFromJson(bytes.decoded);
    if (!items) return std::nullopt;
    for (const PhoneItem& item : *items)
        if (!item.folder || item.name.contains(QLatin1Char('/'))) return std::nullopt;
    return items;
}

}  // namespace PhoneLocation
