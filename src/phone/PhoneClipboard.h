#pragma once

#include "phone/PhoneRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QMimeData;

// Phone items travel on the clipboard and in drags as their records, not as file contents:
// whoever receives them acts on the phone (a move there, a download into a local folder).
// A pasteboard of ours holds one item per record; under Qt, whose clipboard keeps one datum
// per type, the items are the lines of the type's data, each the compact JSON object of one
// record (compact JSON never holds a raw line feed).
namespace PhoneClipboard {

// "local.tarnwell.phone-items".
const QString& type();

// The bytes of one pasteboard item holding `item`.
QByteArray writer(const PhoneItem& item);

// Puts `items` on `data` under `type()`, one pasteboard item each, in order; whatever else
// `data` holds stays.
void write(QMimeData& data, const QList<PhoneItem>& items);

// The records on `data` in pasteboard order; items that are not records of ours are skipped
// without a message. Empty when `data` is null or holds no phone items.
QList<PhoneItem> read(const QMimeData* data);

}  // namespace PhoneClipboard
