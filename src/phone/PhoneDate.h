#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A phone's created text ("20240307T210500.0" and the like): its first 15 characters in the
// form yyyyMMdd'T'HHmmss, in local time; none when missing or not of that form.
std::optional<QDateTime> phoneDate(const std::optional<QString>& text);
