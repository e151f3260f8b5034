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
    // The FIFOs, sockets and devices among or inside the items, which no archive holds: one
    // sentence each ("“Project/pipe” is a named pipe and was left out.").
    QStringList leftOut;
    // Who may not open the archive, though a new file would let them, and why; empty when nobody
    // ("only you can open it, as some of its items are private").
    QString privacy;
    // The archive as written, with it: its name may hold another item by the time anyone looks.
    std::optional<ItemVersion> made = std::nullopt;
};

// Blocks until the archive is written and in place: call it off the main thread. Each item is
// archived only while its name holds the item chosen (see ChosenItem); else nothing is archived
// and the error names it. The archive lends no one what its items did not: where every file and
// folder read belongs to one group of the user's, the archive belongs to that group and has the
// group and other permissions all of them give (ZipWriting::Written); otherwise only its owner's.
// It takes no entry of its folder's default access list: where one cannot be taken off, it is
// its owner's alone, and `privacy` says why.
Outcome createArchive(const QList<ChosenItem>& items);
// Items known by their URLs alone (the phone browser's downloads, the self-test): each is the item
// its name holds when the archive begins.
Outcome createArchive(const QList<QUrl>& urls);

// The alert text of the items an archive left out (Outcome::leftOut): their sentences, the first
// few, and how many more.
QString leftOutLines(const QStringList& leftOut);

}  // namespace ExplorerCompression
