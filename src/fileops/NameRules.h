#pragma once

#include <QString>

#include <optional>

// A stretch of a name: a start and a length in UTF-16 units.
struct TextRange {
    int start = 0;
    int length = 0;
};

// Names a person types for an item. Linux refuses only a few: the empty name, "." and ".."
// (which name this folder and the one above), and any name holding "/" (which separates
// folders) or NUL (which ends a path). We refuse control characters too (a line feed or a tab
// pasted into a field, an escape): a field shows them as a space or not at all, so the person
// would get a name other than the one seen, which breaks lines in listings and scripts and
// which a FAT volume refuses for a reason no one could see. Everything else is a name on Linux,
// ":" included; a volume that takes fewer names (FAT) says so itself when the name is used. The
// sentence that says why a name is refused, or none for a name we take.
std::optional<QString> nameRefusal(const QString& name);

// The first run of control characters (C0, DEL and C1) in `name`, to be pointed out in the
// field that holds it; length 0 when there is none.
TextRange controlCharacterRange(const QString& name);

// What the inline name editor preselects: the stem of a file ("report.final" of
// "report.final.pdf", "archive" of "archive."), the whole name of a folder, of a name without
// a dot and of a name whose only dot leads it. The start is always 0.
TextRange filenameStemRange(const QString& name, bool directory);
