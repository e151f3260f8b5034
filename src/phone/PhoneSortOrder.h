#pragma once

#include "explorer/SortOrder.h"
#include "phone/PhoneRecords.h"

#include <QList>

// The order of a phone listing as it arrives: folders (and storages) first, then files, each
// by name as the file browser compares names.
void sortPhoneListing(QList<PhoneItem>& items);

// Orders phone items by a window's sort settings. With grouping, the kind groups run in
// ascending order of their kind text in either direction (folders are the "Folder"
// group, not put first). Sizes compare as the phone's unsigned sizes; a missing date counts
// as the distant past; equal keys fall back to the names, and the direction reverses both.
// Items equal in group, key and name keep their order.
void sortPhoneItems(QList<PhoneItem>& items, const SortOptions& options);
