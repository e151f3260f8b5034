#pragma once

#include <QByteArray>

// Names on volumes that ignore letter case (FAT, exFAT, folders marked case-insensitive): there a
// name spelt in other letter case finds an item too, sometimes as an item of its own (a FUSE
// volume may give each spelling its own inode), so neither a lookup nor an identity tells which
// spelling is stored. The folder's own listing does.

// Whether two names are one name to a volume that ignores case (Unicode case folding for
// names that are text, ASCII letters alone for names that are not).
bool sameIgnoringCase(const QByteArray& first, const QByteArray& second);

// The name in other letters' case (upper, else lower), each letter changed only where it has one
// other letter for its other case that leads back to it (so "straße" is "STRAßE", not
// "STRASSE"): the same name to a volume that ignores case. Empty for a name without such letters.
QByteArray otherCaseSpelling(const QByteArray& name);

// Whether `to` reaches the item at `from` only because their folder ignores case: both lie in
// one folder, `to` is `from` spelt in other case, and the folder's own listing holds `from` and
// no other spelling of it. Reads that folder once; leaves errno as it was. Absolute native paths.
bool isOtherSpellingOf(const QByteArray& to, const QByteArray& from);
