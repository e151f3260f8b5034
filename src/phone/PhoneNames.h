#pragma once

#include <QString>

// A name that comes from the phone becomes a file name on this computer only when it names
// exactly one entry inside the destination folder: not empty, not "." or "..", no "/" and no
// NUL. Anything else could write outside the folder the user chose.
bool isSafeLocalName(const QString& name);
