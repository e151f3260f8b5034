#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A phone's created text in the MTP form "yyyyMMdd'T'HHmmss", optionally followed by a
// fraction of a second (".5") and a zone: "Z" for UTC, or "+hhmm", "-hhmm", "+hh:mm", "+hh".
// Without a zone the time is local time. None when missing or not of that form.
std::optional<QDateTime> phoneDate(const std::optional<QString>& text);
