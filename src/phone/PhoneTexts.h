#pragma once

#include "phone/PhoneRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the phone browser writes about phone items: their paths, the texts of the table's
// cells and the details pane's description. Values the phone did not report show a dash in
// the table and "Unavailable from phone" in the details.

// The phone's name as the window shows it ("Android USB" when it gives none) and the names of
// `folders`, joined by "/".
QString phonePathText(const QList<PhoneItem>& folders);

// The text of a table cell by column key: "name", "size", "kind", "modified", "created",
// "dimensions"; any other key gives a dash.
QString phoneCellText(const PhoneItem& item, const QString& key);

// The details block of one item found under `parents`: name, kind, location, size and the
// three dates and dimensions, one per line.
QString phoneDetailsBlock(const PhoneItem& item, const QList<PhoneItem>& parents);

// The folder names a typed phone address walks through: split at "/", empty pieces dropped,
// and a leading "Android USB" or the phone's own name (exactly so) dropped.
QStringList phoneAddressNames(const QString& text);

// The Properties summary of a selection: the headline (the one item's name, else the count
// followed by " items") and one line per item: its name, " — ", then "Folder" or its size.
QString phonePropertiesTitle(const QList<PhoneItem>& selection);
QString phonePropertiesText(const QList<PhoneItem>& selection);

// The status of a listed phone folder: its count, and the hint on opening folders where the
// listing holds one ("3 items • Double-click a folder to open it"; "1 item" beside files alone).
QString phoneListingStatus(const QList<PhoneItem>& items);
