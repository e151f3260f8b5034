#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

#include "explorer/Entry.h"
#include "explorer/TableSelection.h"
#include "platform/ItemIdentity.h"

// An item a file command acts on, as the user chose it: its URL and the identity of the item its
// row stands for (a link's row shows its target's facts but stands for the link). Between the
// choice and the action another user of a shared folder may give its name to another item (the
// link's target among them), so the action compares the item under the name with this identity
// and leaves any other one where it is.
struct ChosenItem {
    QUrl url;
    std::optional<ItemIdentity> identity;
};

// The items of a paste as this program's Cut or Copy noted them: for each URL the paste asks
// for, the identity of the item its row stood for (none where it is unknown: an item cut or
// copied in another program, a row that knew none), and how it was meant ("cut", "copied"), for
// the words that leave another item given its name since.
struct NotedItems {
    QList<std::optional<ItemIdentity>> identities;  // empty, or one for each URL
    QString meant;
};

// The identity of the item a row stands for; none when the row could not read it.
std::optional<ItemIdentity> rowIdentity(const Entry& entry);

// The item of a row; a row that could not read its item's facts knows no identity.
ChosenItem chosenItem(const Entry& entry);

// A command's items as rows of its window, made into items where the command runs: the copy of
// the rows shares their storage until either changes, so handing them over costs the window
// nothing. Copying a hundred thousand URLs there held it for 8 to 15 ms. While the copy lives,
// the window reads its rows through const access only, or it would copy them all: the command
// lets it go before it changes anything.
struct ChosenRows {
    QList<Entry> rows;
    std::vector<RowRun> runs;  // within `rows`
    qsizetype count = 0;
    // The identities of the rows that knew none, looked up when the command started.
    QHash<int, ItemIdentity> lookedUp;

    // The items, in row order.
    QList<ChosenItem> items() const;
    const Entry& first() const { return rows[runs.front().first]; }
};
