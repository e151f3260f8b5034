#include "phone/PhoneLocation.h"

#include <QStringList>

#include <cmath>

namespace PhoneLocation {

namespace {

const QString scheme = QStringLiteral("android");

// The value of the first query item called "location": none when there is no such item or it
// has no "=" at all. Values are percent-decoded and a "+" stays a "+", since Base64 uses it.
std::optional<QByteArray> locationValue(const QUrl& url) {
    if (!url.hasQuery()) return std::nullopt;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& piece : query.split('&')) {
        const qsizetype equals = piece.indexOf('=');
        const QByteArray name = QByteArray::fromPercentEncoding(equals < 0 ? piece : piece.left(equals));
        if (name != "location") continue;
        if (equals < 0) return std::nullopt;
        return QByteArray::fromPercentEncoding(piece.mid(equals + 1));
    }
    return std::nullopt;
}

// Standard Base64 with its padding and nothing else: no blanks, no line breaks, no missing
// "=". A lenient reader would find a folder in text that names none.
std::optional<QByteArray> strictBase64(const QByteArray& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

}  // namespace

QUrl url(const QList<PhoneItem>& folders) {
    QUrl address;
    address.setScheme(scheme);
    address.setHost(QStringLiteral("phone"));
    QStringList names;
    for (const PhoneItem& folder : folders) names.append(folder.name);
    address.setPath('/' + names.join('/'), QUrl::DecodedMode);
    if (folders.isEmpty()) return address;

    for (const PhoneItem& folder : folders)
        if (folder.modified && !std::isfinite(*folder.modified)) return address;
    // "+", "/" and "=" go percent-encoded, so no reader can take a "+" for a blank.
    const QByteArray base64 = PhoneItem::listToJson(folders).toBase64();
    address.setQuery(QStringLiteral("location=") + QString::fromLatin1(base64.toPercentEncoding()), QUrl::StrictMode);
    return address;
}

std::optional<QList<PhoneItem>> decode(const QUrl& url) {
    if (url.scheme() != scheme) return std::nullopt;
    const std::optional<QByteArray> value = locationValue(url);
    if (!value) return QList<PhoneItem>();
    const std::optional<QByteArray> json = strictBase64(*value);
    if (!json) return std::nullopt;
    // Read strictly: text that crosses a process must not reach a lenient JSON parser.
    auto folders = PhoneItem::listFromJson(*json);
    if (!folders) return std::nullopt;
    for (const PhoneItem& folder : *folders)
        if (!folder.folder || folder.name.contains(QLatin1Char('/'))) return std::nullopt;
    return folders;
}

}  // namespace PhoneLocation
