#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

#include "platform/Removal.h"

// An item the user chose for Permanently Delete: its path, and the item it named when chosen
// (none: nothing was under the name then).
struct ChosenForRemoval {
    QByteArray path;
    std::optional<ItemIdentity> identity;
};

struct RemovalOutcome {
    FileResult failed;
    // Set when it failed after some of what the item held went.
    bool partly = false;
};

// Removes each item as Remover::removeChosenItem does, with the moment of the question
// `confirmedAt`, and answers each one's outcome in the order given. Every work folder it made is
// gone, or recorded, when it returns.
std::vector<RemovalOutcome> removeChosenItems(const std::vector<ChosenForRemoval>& items, std::optional<ChangeMark> confirmedAt);
