#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "panels/PropertiesFacts.h"

// The texts of the properties window, made from the facts and size totals it has read. Plain
// functions, so they are checked without a window.
namespace PropertiesTexts {

// Qt knows short and long date styles; the medium one is the long date without the weekday and
// with abbreviated months ("Jan 5, 2024").
QString mediumDateFormat(const QLocale& locale);

// The one item's name, "File System" for the root.
QString itemName(const QUrl& url);
// "<name> Properties" for one item, "<count> Items Properties" otherwise (none included).
QString windowTitle(const QList<QUrl>& urls);
// The header's name: the one item's name, or "<count> items selected".
QString headerName(const QList<QUrl>& urls);
// The path of an item as shown, and every item's, one per line.
QString pathText(const QUrl& url);
QString pathLines(const QList<QUrl>& urls);

// The one text all the values share, else "Multiple values" (also for none).
QString shared(const QStringList& texts);
// Medium date and time in the user's locale; "Unavailable" when unset.
QString date(const std::optional<QDateTime>& when);
// The folder holding the item.
QString location(const QUrl& url);
QString access(const PropertiesFileFacts& facts);
QString attributes(const PropertiesFileFacts& facts);
QString permissions(const PropertiesFileFacts& facts);
QString linkTarget(const PropertiesFileFacts& facts);
// What opens the items. `defaultApplication` is the name of the application that opens a
// single file (read with the facts), none when the desktop has none.
QString opensWith(const QList<PropertiesFileFacts>& facts, const std::optional<QString>& defaultApplication);

// The size rows and the status line for running (not finished) or final totals.
QString size(const PropertiesSizeSummary& summary);
QString allocated(const PropertiesSizeSummary& summary);
QString contains(const PropertiesSizeSummary& summary);
QString scanStatus(const PropertiesSizeSummary& summary, bool finished);

// The note under the Details tab.
QString note();

}  // namespace PropertiesTexts
