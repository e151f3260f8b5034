#pragma once

#include "phone/PhoneRecords.h"
#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Copies whole trees between the computer and the phone, one phonewire request at a time
// through the bridge. Nothing is ever overwritten: an upload lists the destination before it
// sends anything, a download checks each item as it reaches it, and both stop with a message
// at the first name that is taken, keeping what was already copied.
//
// A call runs on the main thread in the bridge's replies; its steps hold the engine, so a caller
// may drop its own reference once the call has started. `done` runs exactly once: with no
// message on success, else with one sentence for the user.
class PhoneTransfer : public std::enable_shared_from_this<PhoneTransfer> {
public:
    using Done = std::function<void(const std::optional<QString>& message)>;

    static std::shared_ptr<PhoneTransfer> create();

    // The fraction of the current file: exactly 0 before each file, then what phonewire
    // reports for it. Listings, folders and moves report nothing.
    std::function<void(double)> progress;

    // Whether a name can stand as one path component on either side: not empty, not "." or
    // "..", no "/" and no NUL.
    static bool valid(const QString& name);

    // Stops a download at its next step: the file phonewire is sending is let finish (the
    // protocol cannot break off a transfer), nothing after it is asked for, and `done` gets
    // cancelledMessage(). What was already copied stays, for the caller to remove.
    void cancel() { cancelled = true; }
    static QString cancelledMessage();

    // Sends the local files and folders `sources` (file URLs) into the phone folder `folder`.
    // Refused before anything is sent when any top-level name is taken there; symbolic links,
    // names that are not UTF-8 and items that are neither files nor folders stop it.
    void upload(const QList<QUrl>& sources, const PhoneItem& folder, Done done);

    // Brings the phone items into the local folder `folder` (a file URL). Each file is written
    // to a hidden work file there and moved to its own name, never replacing, only when whole.
    // Files and folders keep the modification time the phone lists for them, where it lists one.
    void download(const QList<PhoneItem>& items, const QUrl& folder, Done done);

    // Puts a finished download in place: `work` must be a plain file (never followed through a
    // link), loses any execute bit, takes the phone's modification time `modified` (seconds
    // since 1970; none or no time: it keeps its own) and is renamed to `target` only when
    // nothing is there. On failure `work` stays for the caller to remove.
    static std::optional<Error> placeDownloadedFile(const QByteArray& work, const QByteArray& target,
                                                    const std::optional<double>& modified = std::nullopt);

private:
    struct Key {};

public:
    explicit PhoneTransfer(Key) {}

private:
    void uploadNext(QList<QUrl> sources, const PhoneItem& folder, Done done);
    void uploadFolder(const QUrl& source, const QString& name, const PhoneItem& folder, Done done, Done next);
    void downloadFile(const PhoneItem& item, const QUrl& folder, const QUrl& target, Done done, Done next);
    void downloadFolder(const PhoneItem& item, const QUrl& target, Done done, Done next);

    bool cancelled = false;
};
