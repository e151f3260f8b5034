#pragma once

#include <optional>

#include "platform/Error.h"

// The self-check of the pinned-folder store: the whole contract of `PinnedStore` (seeding,
// refusals, deduplication, notifications, reordering, several windows, renames, missing
// folders) run on a defaults suite and a work folder of its own, so the user's pins are never
// read or changed; both are removed on every way out. Prints nothing. None when every check
// holds, else the first failure: domain "PinnedStoreTests" (code 1: the isolated suite cannot
// be made; code 2: a check, its message the description) or the file system's own error.
std::optional<Error> runPinnedStoreTests();
