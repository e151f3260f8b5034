#pragma once

#include "phone/PhoneRecords.h"

#include <QList>
#include <QUrl>

#include <optional>

// The address of a phone folder: "android://phone/" and the folder names as its path, with a
// "location" query holding the Base64 of the JSON list of the `PhoneItem` records from the
// storage down to the folder. The query alone says which folder it is; the path is for people.
namespace PhoneLocation {

// The address of the folder that `folders` names (storage record first); "android://phone/"
// without a query for the empty list, the phone's root. Never fails: a list that has no JSON
// form (a time that is not a finite number) gives an address without a query.
QUrl url(const QList<PhoneItem>& folders);

// The folder path list an address carries: the empty list for the phone's root (no query, or
// no "location" item, or one without a value), none when the URL is not a phone address or
// its location does not read strictly (Base64 with padding and nothing else, a JSON array of
// folder records whose names hold no "/").
std::optional<QList<PhoneItem>> decode(const QUrl& url);

}  // namespace PhoneLocation
