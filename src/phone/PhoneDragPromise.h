#pragma once

#include "phone/PhoneRecords.h"
#include "phone/PhoneTransfer.h"
#include "platform/Error.h"
#include "platform/Pasteboard.h"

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
// program sees files: "text/uri-list", and the GNOME and KDE forms of that list. A receiver asks
// for them at the drop and gives up when the answer is slow (Qt's after about five seconds), so
// the download starts with the drag, into a new folder of DragFolders, and a drop usually finds
// the copies whole; a question that comes before the download has ended waits for it, in an event
// loop of its own meanwhile, with the window painting and the bridge's replies coming in. A failed
// download answers no URL and leaves nothing. A drag that ends without a drop on another program
// cancels the download and removes its folder; one that is dropped there leaves the copies to the
// receiver (a later start removes them after a day).
class PhoneDragData : public QMimeData, public DragLifetime {
public:
    // How the window the drag came from shows the download.
    struct Report {
        // The fraction of the file being copied, as PhoneTransfer::progress gives it.
        std::function<void(double)> progress;
        // Another program took the drop, or asked for the files, before the download ended.
        std::function<void()> waiting;
        // The download is over for the window: `message` none when the copies are whole, else
        // why there are none; `handedOn` whether another program took them (else the drag's end
        // cancelled them). Runs once, and only for a download that started.
        std::function<void(const std::optional<QString>& message, bool handedOn)> ended;
    };

    // Without a report, a download that shows nothing.
    explicit PhoneDragData(const QList<PhoneItem>& items, Report report = {});
    ~PhoneDragData() override;

    QStringList formats() const override;

    void dragStarted() override;
    void dragEnded(Qt::DropAction action, bool droppedOnAnotherProgram) override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Copies;
    // The URLs of the copies, waiting for the download; empty after a failure.
    QList<QUrl> copiedFiles() const;

    std::shared_ptr<Copies> copies;
};
