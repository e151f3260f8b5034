#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include "phone/PhoneRecords.h"

// A name that comes from the phone becomes a file name on this computer only when it names
// exactly one entry inside the destination folder: not empty, not "." or "..", no "/" and no
// NUL. Anything else could write outside the folder the user chose.
bool isSafeLocalName(const QString& name);

// The name "New folder" takes on the phone: the plain name, else "New folder (2)", "(3)"... the
// first that no row holds exactly, so a gap is filled.
QString newPhoneFolderName(const QList<PhoneItem>& rows);

// Whether `name` may replace the name of `item`: not empty, not "." or "..", no "/", no NUL nor
// other control character, and no other row (another id) holds exactly that name. Letter case counts: the phone decides.
bool acceptablePhoneName(const QString& name, const PhoneItem& item, const QList<PhoneItem>& rows);

// Whether a row holds exactly one of the last path components of `urls` (letter case counts).
bool clashesWithRows(const QList<QUrl>& urls, const QList<PhoneItem>& rows);
