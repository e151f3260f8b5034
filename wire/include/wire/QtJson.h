#pragma once

#include "wire/Utf8Text.h"
#include "wire/WireJson.h"

#include <nlohmann/json.hpp>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

// Moves values between Qt's JSON types and nlohmann's, for code that keeps Qt's types in
// memory but must read and write text strictly (see WireJson.h).
namespace wire {

// Qt keeps integers as 64-bit signed; beyond that only a double can carry the number.
inline QJsonValue unsignedToQt(std::uint64_t n) {
    return n <= std::uint64_t(std::numeric_limits<qint64>::max()) ? QJsonValue(qint64(n)) : QJsonValue(double(n));
}

inline QJsonValue toQt(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return QJsonValue(QJsonValue::Null);
    case nlohmann::json::value_t::boolean: return value.get<bool>();
    case nlohmann::json::value_t::string: return textFromUtf8(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::number_integer: return qint64(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return unsignedToQt(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return value.get<double>();
    case nlohmann::json::value_t::array: {
        QJsonArray array;
        for (const auto& each : value) array.append(toQt(each));
        return array;
    }
    case nlohmann::json::value_t::object: {
        QJsonObject object;
        for (auto it = value.begin(); it != value.end(); ++it) object.insert(textFromUtf8(it.key()), toQt(*it));
        return object;
    }
    default: return QJsonValue(QJsonValue::Undefined);
    }
}

inline nlohmann::json fromQt(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null: return nullptr;
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::String: return value.toString().toStdString();
    case QJsonValue::Double: {
        if (value.toVariant().typeId() == QMetaType::LongLong) {
            const qint64 n = value.toInteger();
            return n >= 0 ? nlohmann::json(std::uint64_t(n)) : nlohmann::json(std::int64_t(n));
        }
        // A whole number held as a double (an unsigned value past the signed range) stays whole.
        const double d = value.toDouble();
        if (std::isfinite(d) && std::floor(d) == d && d >= 0 && d < 18446744073709551616.0)
            return std::uint64_t(d);
        return d;
    }
    case QJsonValue::Array: {
        nlohmann::json array = nlohmann::json::array();
        for (const QJsonValue& each : value.toArray()) array.push_back(fromQt(each));
        return array;
    }
    case QJsonValue::Object: {
        nlohmann::json object = nlohmann::json::object();
        const QJsonObject qt = value.toObject();
        for (auto it = qt.begin(); it != qt.end(); ++it) object[it.key().toStdString()] = fromQt(it.value());
        return object;
    }
    default: return nlohmann::json();  // undefined: null
    }
}

// A JSON object in Qt's types, read from text as strictly as a line; none for anything else.
inline std::optional<QJsonObject> objectFromText(const QByteArray& text, int maximumDepth) {
    const auto value = parse(std::string_view(text.constData(), std::size_t(text.size())), maximumDepth);
    if (!value || !value->is_object()) return std::nullopt;
    return toQt(*value).toObject();
}

// The same without the member `leftOut` of the object, which is checked but never built.
inline std::optional<QJsonObject> objectFromTextWithout(const QByteArray& text, int maximumDepth,
                                                        std::string_view leftOut) {
    const auto value = parseWithout(std::string_view(text.constData(), std::size_t(text.size())), maximumDepth, leftOut);
    if (!value || !value->is_object()) return std::nullopt;
    return toQt(*value).toObject();
}

// The compact text of a Qt object, as `serialize` writes it.
inline QByteArray objectText(const QJsonObject& object) { return QByteArray::fromStdString(serialize(fromQt(object))); }

}  // namespace wire
