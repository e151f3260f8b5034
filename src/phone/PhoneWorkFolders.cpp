/*
 * Makes work folders for phone files and keeps this process's record of its media copy folders. A
 * folder must be noted as made before a copy in it is noted as handed out, since unknown folders
 * are ignored; removal at quit then goes by both notes.
 */
#include "phone/PhoneWorkFolders.h"

#include <QSet>

#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/PrivateFolders.h"
#include "platform/WorkRecord.h"

namespace {

struct MediaCopyFolders {
    QList<QByteArray> made;
    QSet<QByteArray> handedOut;
};

MediaCopyFolders& mediaCopyFolders() {
    static MediaCopyFolders folders;
    return folders;
}

}  // namespace

PhoneWorkFolder makePhoneWorkFolder(const QString& prefix) {
    const PrivateFolders::Made made = PrivateFolders::make(prefix.toUtf8());
    if (made.error) return {QUrl(), made.error};
    return {urlFromNativePath(made.path), std::nullopt};
}

std::optional<QString> phonewirePathText(const QByteArray& path) {
    const QString text = QString::fromUtf8(path);
    // Invalid bytes decode to a replacement character, which encodes to other bytes, so the way
    // there and back shows them up.
    if (text.toUtf8() != path) return std::nullopt;
    return text;
}

namespace PhoneMediaCopies {

void noteFolder(const QByteArray& folder) { mediaCopyFolders().made.append(folder); }

void noteHandedOut(const QUrl& copy) {
    const QByteArray folder = parentPath(nativePath(copy));
    if (!mediaCopyFolders().made.contains(folder)) return;
    mediaCopyFolders().handedOut.insert(folder);
    WorkRecord::noteFinished(folder);
}

QList<QByteArray> removeUnshared() {
    MediaCopyFolders& folders = mediaCopyFolders();
    QList<QByteArray> removed, kept;
    for (const QByteArray& folder : std::as_const(folders.made)) {
        // Removal never follows a link, so whatever stands in the folder by now, only the folder's
        // own contents go.
        if (folders.handedOut.contains(folder) || removePrivateItem(folder)) kept.append(folder);
        else removed.append(folder);
    }
    // Folders that could not be removed stay noted beside the handed-out ones, so another call
    // tries them again.
    folders.made = kept;
    return removed;
}

}  // namespace PhoneMediaCopies
