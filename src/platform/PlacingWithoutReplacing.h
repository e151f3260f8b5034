#pragma once

#include <QByteArray>

// Placing an item under its name without replacing anything, for the copy engine: on Linux
// rename(2) silently overwrites, and the user never asked for that. The path form,
// renameWithoutReplacing, is in FileOperations.h.

// Renames `fromName` of the open folder `from` to `toName` of the open folder `to`, never
// replacing anything: 0, or the error (EEXIST when the name is taken).
int renameAtWithoutReplacing(int from, const QByteArray& fromName, int to, const QByteArray& toName);
