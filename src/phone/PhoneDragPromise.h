#pragma once

#include "phone/PhoneRecords.h"
#include "phone/PhoneTransfer.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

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

    // What the drag carries: the forms of the file list that other programs read, then the
    // phone-items type last.
    QStringList writableTypes() const;
    // The item's record for the phone-items type, as the clipboard writes it; nothing else.
    QByteArray data(const QString& type) const;

    // Keeps the promise: downloads the item into the folder that holds `destination` (its last
    // component is not used) under the item's own name, never overwriting. `completion` runs
    // once on the main thread, with an error of domain "Tarnwell.MTP", code 1, carrying the
    // download's message when it failed; what was copied before a failure stays.
    void writePromise(const QUrl& destination, std::function<void(const std::optional<Error>&)> completion) const;

private:
    PhoneItem promised;
};

// The data of a drag of phone items. The program's own drop targets read the records. Another
// program sees files: "text/uri-list", and the GNOME and KDE forms of that list, which it asks
// for only at the drop. Only then are the items downloaded, into a new private work folder,
// and the URLs of the copies answered; a failed download answers no URL and leaves nothing
// there. The platform wants the answer before it goes on, so the download runs in an event loop
// of its own meanwhile, with the window painting and the bridge's replies coming in.
class PhoneDragData : public QMimeData {
public:
    // Downloads the items into the folder, reporting where the drag came from (progress, and the
    // outcome in the status line); `done` as for PhoneTransfer::download.
    using Download = std::function<void(const QList<PhoneItem>& items, const QUrl& folder, PhoneTransfer::Done done)>;
    // Shows a failure that came before any download (the work folder could not be made).
    using ShowFailure = std::function<void(const QString& message)>;

    // Without `download`, a plain transfer that shows nothing.
    explicit PhoneDragData(const QList<PhoneItem>& items, Download download = nullptr,
                           ShowFailure showFailure = nullptr);

    QStringList formats() const override;

    // Removes the work folders of the drags whose copies were answered; runs when the program
    // quits. A receiver has had its files by then.
    static void removeWorkFolders();

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Copies;
    // The URLs of the copies, downloaded at the first question; empty after a failure.
    QList<QUrl> copiedFiles() const;

    std::shared_ptr<Copies> copies;
};
