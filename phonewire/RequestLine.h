#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace phonewire {

// The words of one request line: a JSON array whose elements are all strings. None for
// anything else (not UTF-8, not JSON, not an array, an element that is not a string, blank).
std::optional<std::vector<std::string>> parseRequestLine(const QByteArray& line);

}  // namespace phonewire
