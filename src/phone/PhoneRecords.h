#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The object id that names a storage entry and, in a listing request, the storage's root folder.
inline constexpr quint32 phoneRootId = 0xFFFFFFFFu;

// One storage, folder or file of the phone as phonewire reports it.
struct PhoneItem {
    quint32 id = 0;
    quint32 storage = 0;
    QString name;
    bool folder = false;
    quint64 size = 0;
    std::optional<double> modified;
    std::optional<QString> created;
    std::optional<quint32> width;
    std::optional<quint32> height;

    PhoneItem() = default;
    PhoneItem(quint32 id, quint32 storage, QString name, bool folder, quint64 size,
              std::optional<double> modified = std::nullopt, std::optional<QString> created = std::nullopt,
              std::optional<quint32> width = std::nullopt, std::optional<quint32> height = std::nullopt);

    // The five required keys always; the optional ones only when present, never as null.
    // Qt's JSON holds no integer past 2^63-1: a larger size becomes a double there.
    QJsonObject toJson() const;
    // None when `value` is not an object, a required key is missing or null, a key holds the
    // wrong type, or a number does not fit its field (integer fields take whole numbers only).
    static std::optional<PhoneItem> fromJson(const QJsonValue& value);
    // A JSON array of item objects as text (a phone location, the pasteboard), read strictly:
    // text that crosses a process must never reach Qt's lenient parser, which drops a leading
    // U+FEFF from strings and takes escapes and bytes that JSON does not allow.
    static std::optional<QList<PhoneItem>> listFromJson(const QByteArray& text);
    // The compact text of one item object and of an array of them, which listFromJson reads
    // back unchanged: sizes past 2^63-1 go out as the whole numbers they are, not as Qt's
    // doubles, which the strict reader refuses. Keys in a fixed order, so equal items give
    // equal text.
    QByteArray toJsonText() const;
    static QByteArray listToJson(const QList<PhoneItem>& items);

    bool operator==(const PhoneItem&) const = default;
};

// One line read back from phonewire: a progress line or a reply object.
struct PhoneReply {
    std::optional<QString> name;
    std::optional<QString> error;
    std::optional<QList<PhoneItem>> items;
    std::optional<double> progress;
    std::optional<quint32> id;
    std::optional<quint32> width;
    std::optional<quint32> height;
    std::optional<QString> created;

    PhoneReply() = default;
    PhoneReply(std::optional<QString> name, std::optional<QString> error = std::nullopt,
               std::optional<QList<PhoneItem>> items = std::nullopt, std::optional<double> progress = std::nullopt,
               std::optional<quint32> id = std::nullopt, std::optional<quint32> width = std::nullopt,
               std::optional<quint32> height = std::nullopt, std::optional<QString> created = std::nullopt);

    // Every key optional (missing or null is none), unknown keys ignored; none when `value` is
    // not an object, a known key has the wrong type, a number does not fit ("id", "width",
    // "height" exact integers of 32 bits; "progress" from 0 to 1) or an item fails to decode.
    static std::optional<PhoneReply> fromJson(const QJsonValue& value);
    // Parses one line of phonewire's output strictly (RFC 8259, as phonewire writes it) and
    // decodes it; none for anything else.
    static std::optional<PhoneReply> fromLine(const QByteArray& line);

    bool operator==(const PhoneReply&) const = default;
};
