/*
 * Turns JSON into phone records and back. Text goes through wire::parse with a depth limit and Qt
 * values through wire::fromQt, and both then meet in the same decoders, so either route applies
 * the same checks. Decoding is all or nothing: one bad item makes its list none, and a bad list
 * makes the reply that holds it none. Writing has two separate routes, a Qt object and an nlohmann
 * value for text, so a new field has to be added to both as well as to the decoder.
 */
#include "phone/PhoneRecords.h"

#include "wire/QtJson.h"
#include "wire/WireJson.h"

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

// Integer fields take exact integers only: a number written with a fraction or an exponent
// ("1.0000000000000001") is a double and would round onto another id.
template <typename Unsigned>
std::optional<Unsigned> unsignedNumber(const json& value) {
    // This test has to come first, because is_number_integer is also true for unsigned values.
    // Read as int64, 18446744073709551615 would become -1 and be refused even where the field has
    // 64 bits.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        // Without the range test the cast would wrap: for a 32-bit field 4294967295 passes, while
        // 4294967296 would come out as 0.
        if (n > std::numeric_limits<Unsigned>::max()) return std::nullopt;
        return Unsigned(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        // The sign is tested before the cast, since -1 cast to 64 unsigned bits is the largest
        // value there is and would pass the range test of a 64-bit field.
        if (n < 0 || std::uint64_t(n) > std::numeric_limits<Unsigned>::max()) return std::nullopt;
        return Unsigned(n);
    }
    return std::nullopt;
}

// Whole numbers are accepted too and become doubles.
std::optional<double> finiteNumber(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// A transfer's fraction done; phonewire writes nothing outside 0...1.
std::optional<double> fraction(const json& value) {
    const auto d = finiteNumber(value);
    if (!d || *d < 0.0 || *d > 1.0) return std::nullopt;
    return d;
}

std::optional<QString> text(const json& value) {
    if (!value.is_string()) return std::nullopt;
    return wire::textFromUtf8(value.get_ref<const std::string&>());
}

// Reads an optional key: missing or null leaves `out` none; a wrong type makes `ok` false.
template <typename T, typename Read>
void optionalKey(const json& object, const char* key, std::optional<T>& out, bool& ok, Read read) {
    // The caller has already checked that `object` is a JSON object.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return;
    // `ok` is only ever lowered here, so one flag can gather the outcome of a row of calls. With
    // "width": null it stays true, while "width": "12" makes it false and leaves `out` none.
    out = read(*found);
    if (!out) ok = false;
}

std::optional<PhoneItem> decodeItem(const json& object) {
    if (!object.is_object()) return std::nullopt;
    auto required = [&](const char* key) -> const json& {
        // A missing key yields this null value, which every reader below refuses, so missing and
        // null need no separate tests. It is static because the lambda returns a reference to it.
        static const json missing;
        const auto found = object.find(key);
        return found == object.end() ? missing : *found;
    };
    const auto id = unsignedNumber<quint32>(required("id"));
    const auto storage = unsignedNumber<quint32>(required("storage"));
    const auto name = text(required("name"));
    const json& folder = required("folder");
    const auto size = unsignedNumber<quint64>(required("size"));
    // The boolean test must precede get<bool>() below, which throws on any other type.
    if (!id || !storage || !name || !folder.is_boolean() || !size) return std::nullopt;
    PhoneItem item(*id, *storage, *name, folder.get<bool>(), *size);
    bool ok = true;
    optionalKey(object, "modified", item.modified, ok, finiteNumber);
    optionalKey(object, "created", item.created, ok, text);
    optionalKey(object, "width", item.width, ok, unsignedNumber<quint32>);
    optionalKey(object, "height", item.height, ok, unsignedNumber<quint32>);
    if (!ok) return std::nullopt;
    return item;
}

// An empty array gives an empty list, which is different from none.
std::optional<QList<PhoneItem>> decodeItems(const json& array) {
    if (!array.is_array()) return std::nullopt;
    QList<PhoneItem> items;
    items.reserve(qsizetype(array.size()));
    for (const json& each : array) {
        auto item = decodeItem(each);
        if (!item) return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

// An object with none of these keys still decodes, to a reply whose fields are all none; callers
// have to look at which fields are set.
std::optional<PhoneReply> decodeReply(const json& object) {
    if (!object.is_object()) return std::nullopt;
    PhoneReply reply;
    bool ok = true;
    optionalKey(object, "name", reply.name, ok, text);
    optionalKey(object, "error", reply.error, ok, text);
    optionalKey(object, "items", reply.items, ok, decodeItems);
    optionalKey(object, "progress", reply.progress, ok, fraction);
    optionalKey(object, "id", reply.id, ok, unsignedNumber<quint32>);
    optionalKey(object, "width", reply.width, ok, unsignedNumber<quint32>);
    optionalKey(object, "height", reply.height, ok, unsignedNumber<quint32>);
    optionalKey(object, "created", reply.created, ok, text);
    if (!ok) return std::nullopt;
    return reply;
}

// Copies nothing, so the bytes must outlive the view. The size is passed along, so a zero byte
// does not cut the text short.
std::string_view view(const QByteArray& bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

}  // namespace

PhoneItem::PhoneItem(quint32 id, quint32 storage, QString name, bool folder, quint64 size,
                     std::optional<double> modified, std::optional<QString> created, std::optional<quint32> width,
                     std::optional<quint32> height)
    : id(id), storage(storage), name(std::move(name)), folder(folder), size(size), modified(modified),
      created(std::move(created)), width(width), height(height) {}

QJsonObject PhoneItem::toJson() const {
    // QJsonValue has no constructor for unsigned integers; qint64 holds every 32-bit id, so
    // 4294967295 stays positive.
    QJsonObject object{{"id", qint64(id)},
                       {"storage", qint64(storage)},
                       {"name", name},
                       {"folder", folder},
                       {"size", wire::unsignedToQt(size)}};
    if (modified) object.insert("modified", *modified);
    if (created) object.insert("created", *created);
    if (width) object.insert("width", qint64(*width));
    if (height) object.insert("height", qint64(*height));
    return object;
}

namespace {

// Sizes stay unsigned here, so one of 2^63 is written as a whole number and comes back through the
// unsigned branch of unsignedNumber.
json encodeItem(const PhoneItem& item) {
    json object = {{"id", item.id},
                   {"storage", item.storage},
                   {"name", item.name.toStdString()},
                   {"folder", item.folder},
                   {"size", std::uint64_t(item.size)}};
    if (item.modified) object["modified"] = *item.modified;
    if (item.created) object["created"] = item.created->toStdString();
    if (item.width) object["width"] = *item.width;
    if (item.height) object["height"] = *item.height;
    return object;
}

}  // namespace

QByteArray PhoneItem::toJsonText() const { return QByteArray::fromStdString(wire::serialize(encodeItem(*this))); }

QByteArray PhoneItem::listToJson(const QList<PhoneItem>& items) {
    // Starting from an explicit array makes an empty list come out as []. A default json value is
    // null, which decodeItems would refuse.
    json array = json::array();
    for (const PhoneItem& item : items) array.push_back(encodeItem(item));
    return QByteArray::fromStdString(wire::serialize(array));
}

std::optional<PhoneItem> PhoneItem::fromJson(const QJsonValue& value) { return decodeItem(wire::fromQt(value)); }

std::optional<QList<PhoneItem>> PhoneItem::listFromJson(const QByteArray& text) {
    const auto value = wire::parse(view(text), wire::itemListDepth);
    if (!value) return std::nullopt;
    return decodeItems(*value);
}

PhoneReply::PhoneReply(std::optional<QString> name, std::optional<QString> error,
                       std::optional<QList<PhoneItem>> items, std::optional<double> progress,
                       std::optional<quint32> id, std::optional<quint32> width, std::optional<quint32> height,
                       std::optional<QString> created)
    : name(std::move(name)), error(std::move(error)), items(std::move(items)), progress(progress), id(id),
      width(width), height(height), created(std::move(created)) {}

std::optional<PhoneReply> PhoneReply::fromJson(const QJsonValue& value) { return decodeReply(wire::fromQt(value)); }

// Valid JSON is not enough: a line holding just 5 or [] parses, but decodeReply refuses it because
// it is not an object.
std::optional<PhoneReply> PhoneReply::fromLine(const QByteArray& line) {
    const auto value = wire::parse(view(line), wire::replyDepth);
    if (!value) return std::nullopt;
    return decodeReply(*value);
}
