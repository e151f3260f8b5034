#pragma once

#include <QString>

#include <optional>

// Names a person types for an item. Linux refuses only a few: the empty name, "." and ".."
// (which name this folder and the one above), and any name holding "/" (which separates
// folders) or NUL (which ends a path). Everything else is a name on Linux, ":" included; a
// volume that takes fewer names (FAT) says so itself when the name is used. The sentence that
// says why a name is refused, or none for a name Linux takes.
std::optional<QString> nameRefusal(const QString& name);

// What the inline name editor preselects: the stem of a file ("report.final" of
// "report.final.pdf", "archive" of "archive."), the whole name of a folder, of a name without
// a dot and of a name whose only dot leads it. A start (always 0) and a length in UTF-16 units.
struct TextRange {
    int start = 0;
    int length = 0;
};
TextRange filenameStemRange(const QString& name, bool directory);
