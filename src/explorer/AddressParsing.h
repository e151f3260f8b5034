#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where a path typed into the address field leads. A leading "~" alone or "~/" stands for the
// home folder; a text beginning with "/" is a full path; anything else is taken below `current`
// (so "Documents" goes one level down, ".." one up and an empty text stays put). Nothing is
// trimmed: spaces belong to the path. The result is not standardized; navigation does that.
QUrl addressDestination(const QString& text, const QUrl& current, const QString& home);

// Whether a typed address names a folder of this computer whatever the tab shows: one that
// begins with "/" or "~". A phone's addresses begin with the phone's name.
bool isLocalAddress(const QString& text);

// The folder above a local location, taken textually one component at a time; none at "/".
std::optional<QUrl> parentLocation(const QUrl& current);
