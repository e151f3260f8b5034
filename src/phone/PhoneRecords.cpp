#include "phone/PhoneRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

// Whole numbers arrive either as exact integers or as doubles (beyond 64-bit integers, or
// written with a fraction or exponent); both must be integral and within [0, limit].
template <typename Unsigned>
std::optional<Unsigned> unsignedNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        const qlonglong n = variant.toLongLong();
        if (n < 0 || quint64(n) > std::numeric_limits<Unsigned>::max()) return std::nullopt;
        return Unsigned(n);
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || d < 0 || std::floor(d) != d) return std::nullopt;
    // 2^64 as a double is the first value that does not fit 64 bits.
    if (d >= 18446744073709551616.0 || d > double(std::numeric_limits<Unsigned>::max())) return std::nullopt;
    return Unsigned(d);
}

// Reads an optional key: missing or null leaves `out` none; a wrong type makes `ok` false.
template <typename T, typename Read>
void optionalKey(const QJsonObject& object, const char* key, std::optional<T>& out, bool& ok, Read read) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return;
    out = read(value);
    if (!out) ok = false;
}

std::optional<QString> text(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

std::optional<double> anyNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

}  // namespace

PhoneItem::PhoneItem(quint32 id, quint32 storage, QString name, bool folder, quint64 size,
                     std::optional<double> modified, std::optional<QString> created, std::optional<quint32> width,
                     std::optional<quint32> height)
    : id(id), storage(storage), name(std::move(name)), folder(folder), size(size), modified(modified),
      created(std::move(created)), width(width), height(height) {}

QJsonObject PhoneItem::toJson() const {
    QJsonObject object{{"id", qint64(id)},
                       {"storage", qint64(storage)},
                       {"name", name},
                       {"folder", folder},
                       // Beyond the 64-bit signed range only a double can carry the size.
                       {"size", size <= quint64(std::numeric_limits<qint64>::max()) ? QJsonValue(qint64(size))
                                                                                   : QJsonValue(double(size))}};
    if (modified) object.insert("modified", *modified);
    if (created) object.insert("created", *created);
    if (width) object.insert("width", qint64(*width));
    if (height) object.insert("height", qint64(*height));
    return object;
}

std::optional<PhoneItem> PhoneItem::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = unsignedNumber<quint32>(object.value("id"));
    const auto storage = unsignedNumber<quint32>(object.value("storage"));
    const auto name = text(object.value("name"));
    const QJsonValue folder = object.value("folder");
    const auto size = unsignedNumber<quint64>(object.value("size"));
    if (!id || !storage || !name || !folder.isBool() || !size) return std::nullopt;
    PhoneItem item(*id, *storage, *name, folder.toBool(), *size);
    bool ok = true;
    optionalKey(object, "modified", item.modified, ok, anyNumber);
    optionalKey(object, "created", item.created, ok, text);
    optionalKey(object, "width", item.width, ok, unsignedNumber<quint32>);
    optionalKey(object, "height", item.height, ok, unsignedNumber<quint32>);
    if (!ok) return std::nullopt;
    return item;
}

PhoneReply::PhoneReply(std::optional<QString> name, std::optional<QString> error,
                       std::optional<QList<PhoneItem>> items, std::optional<double> progress,
                       std::optional<quint32> id, std::optional<quint32> width, std::optional<quint32> height,
                       std::optional<QString> created)
    : name(std::move(name)), error(std::move(error)), items(std::move(items)), progress(progress), id(id),
      width(width), height(height), created(std::move(created)) {}

std::optional<PhoneReply> PhoneReply::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    PhoneReply reply;
    bool ok = true;
    optionalKey(object, "name", reply.name, ok, text);
    optionalKey(object, "error", reply.error, ok, text);
    optionalKey(object, "items", reply.items, ok, [](const QJsonValue& v) -> std::optional<QList<PhoneItem>> {
        if (!v.isArray()) return std::nullopt;
        const QJsonArray array = v.toArray();
        QList<PhoneItem> items;
        items.reserve(array.size());
        for (const QJsonValue& each : array) {
            auto item = PhoneItem::fromJson(each);
            if (!item) return std::nullopt;
            items.append(std::move(*item));
        }
        return items;
    });
    optionalKey(object, "progress", reply.progress, ok, anyNumber);
    optionalKey(object, "id", reply.id, ok, unsignedNumber<quint32>);
    optionalKey(object, "width", reply.width, ok, unsignedNumber<quint32>);
    optionalKey(object, "height", reply.height, ok, unsignedNumber<quint32>);
    optionalKey(object, "created", reply.created, ok, text);
    if (!ok) return std::nullopt;
    return reply;
}

std::optional<PhoneReply> PhoneReply::fromLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return fromJson(document.object());
}
