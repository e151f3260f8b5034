#pragma once

#include <QUrl>

#include <optional>

#include "platform/Error.h"
#include "platform/ItemIdentity.h"

// An alias is a symbolic link to its item's absolute path, named as the desktop's file managers
// name links: the item's own name where it is free in the folder, else "Link to " and the name,
// numbered " (2)", " (3)" ... before the extension (linkName). The link is made in a private
// work folder and placed by a rename that fails when the name was taken meanwhile, so nothing is
// ever replaced, and the link noted is the link placed.
struct AliasOutcome {
    std::optional<QUrl> alias;
    std::optional<Error> error;
    std::optional<ItemVersion> made;  // the link as made, with the alias
};

// Makes the alias of `item` in `folder`. Safe on any thread.
AliasOutcome makeAlias(const QUrl& item, const QUrl& folder);
