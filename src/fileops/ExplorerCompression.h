#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>

#include "fileops/ChosenItem.h"
#include "platform/Error.h"
#include "platform/ItemIdentity.h"

// Packs items of one folder into a zip archive beside them (ZipWriting). Touches no window: the
// window's Compress command, the phone browser and the self-test share it. The archive is written
// inside a hidden work folder and moved out only when complete, so no half-written file ever
// carries the final name; the work folder never outlives the call.
namespace ExplorerCompression {

struct Outcome {
    std::optional<QUrl> archive;  // the finished archive, on success
    std::optional<Error> error;   // else why not, as the user reads it
    // The archive as written, with it: its name may hold another item by the time anyone looks.
    std::optional<ItemVersion> made = std::nullopt;
};

// Blocks until the archive is written and in place: call it off the main thread. Each item is
// archived only while its name holds the item chosen (see ChosenItem); else nothing is archived
// and the error names it.
Outcome createArchive(const QList<ChosenItem>& items);
// Items known by their URLs alone (the phone browser's downloads, the self-test): each is the item
// its name holds when the archive begins.
Outcome createArchive(const QList<QUrl>& urls);

}  // namespace ExplorerCompression
