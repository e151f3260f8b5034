#pragma once

#include "phone/PhoneRecords.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;

// A phone item dragged out of the phone browser. To the program's own drop targets it offers
// the item's record under the phone-items type (a drop on a phone folder moves it there, on a
// local folder downloads it); to a receiver that asks for the file itself it is a promise,
// kept by downloading the item into the folder the receiver chose.
class PhoneDragPromise {
public:
    explicit PhoneDragPromise(PhoneItem item);

    const PhoneItem& item() const { return promised; }

    // The type of what is promised: "inode/directory" for a folder, else the MIME type that the
    // name's extension stands for, else "application/octet-stream" (plain data).
    QString fileType() const;
    // The name the promised file or folder gets: the item's own.
    QString fileName() const;

    // What the drag carries: the provider's own types (none on this platform), then the
    // phone-items type last.
    QStringList writableTypes() const;
    // The item's record for the phone-items type, as the clipboard writes it; nothing else.
    QByteArray data(const QString& type) const;

    // Keeps the promise: downloads the item into the folder that holds `destination` (its last
    // component is not used) under the item's own name, never overwriting. `completion` runs
    // once on the main thread, with an error of domain "Tarnwell.MTP", code 1, carrying the
    // download's message when it failed; what was copied before a failure stays.
    void writePromise(const QUrl& destination, std::function<void(const std::optional<Error>&)> completion) const;

    // The drag data of `promises` for a QDrag: one phone-items pasteboard item per promise.
    static QMimeData* dragData(const QList<PhoneDragPromise>& promises);

private:
    PhoneItem promised;
};
