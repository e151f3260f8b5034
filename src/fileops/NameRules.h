#pragma once

#include <QString>

// Names a person types for an item. "." and ".." name other folders, "/" separates folders,
// and ":" is refused so names stay valid on the volumes of other systems. Empty names are the
// caller's to handle (the name prompt refuses them, an inline rename keeps the old name).
bool isAcceptableName(const QString& name);

// What the inline name editor preselects: the stem of a file ("report.final" of
// "report.final.pdf", "archive" of "archive."), the whole name of a folder, of a name without
// a dot and of a name whose only dot leads it. A start (always 0) and a length in UTF-16 units.
struct TextRange {
    int start = 0;
    int length = 0;
};
TextRange filenameStemRange(const QString& name, bool directory);
