/*
 * Parses one line as JSON and copies its elements out in order as UTF-8; the first element of
 * another type rejects the whole line, so no partial list gets out, while an empty array gives an
 * empty list.
 */
#include "RequestLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace phonewire {

std::optional<std::vector<std::string>> parseRequestLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    const QJsonArray array = document.array();
    std::vector<std::string> words;
    words.reserve(std::size_t(array.size()));
    for (const QJsonValue& value : array) {
        if (!value.isString()) return std::nullopt;
        words.push_back(value.toString().toStdString());
    }
    return words;
}

}  // namespace phonewire
