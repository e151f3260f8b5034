#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A phone's created text in the MTP form "yyyyMMdd'T'HHmmss", optionally followed by a
// fraction of a second (".5") and a zone: "Z" for UTC, or "+hhmm", "-hhmm", "+hh:mm", "+hh".
// Without a zone the time is local time. None when missing or not of that form.
std::optional<QDateTime> phoneDate(const std::optional<QString>& text);

// A phone's modification time (seconds since 1970) when it is a time: MTP's 0 means the phone
// keeps none, and past the year 9999 a phone's time is nonsense.
std::optional<double> phoneModified(const std::optional<double>& seconds);
