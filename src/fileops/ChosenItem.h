#pragma once

#include <QList>
#include <QUrl>

#include <optional>

#include "platform/ItemIdentity.h"

struct Entry;

// An item a file command acts on, as the user chose it: its URL and the identity its row showed
// (a link's row shows its target's). Between the choice and the action another user of a shared
// folder may give its name to another item, so the action compares the item under the name with
// this identity and leaves any other one where it is.
struct ChosenItem {
    QUrl url;
    std::optional<ItemIdentity> identity;
};

// The item of a row; a row that could not read its item's facts knows no identity.
ChosenItem chosenItem(const Entry& entry);

// The items with an identity for each: those whose row knew none are looked up now, when the
// command starts, before it asks anything. An item with none still has nothing under its name.
QList<ChosenItem> withIdentities(QList<ChosenItem> items);
