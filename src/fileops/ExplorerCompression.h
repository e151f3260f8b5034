#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>

#include "platform/Error.h"

// Packs items of one folder into a zip archive beside them, with the system's zip program.
// Touches no window: the window's Compress command, the phone browser and the self-test share
// it. The archive is written inside a hidden work folder and moved out only when complete, so
// no half-written file ever carries the final name; the work folder never outlives the call.
namespace ExplorerCompression {

inline constexpr const char* zipProgram = "/usr/bin/zip";

struct Outcome {
    std::optional<QUrl> archive;  // the finished archive, on success
    std::optional<Error> error;   // else why not, as the user reads it
};

// Blocks until zip has ended and the archive is in place: call it off the main thread.
// `program` is the zip to run (tests stand in a failing one).
Outcome createArchive(const QList<QUrl>& urls, const QByteArray& program = zipProgram);

}  // namespace ExplorerCompression
