// Thumbnails of phone pictures and films for the icon view, and the pixel size and creation
// date of phone files, fetched one by one while the user looks at a folder. All of it is
// silent: no status, no lock, no alert.
#include "phone/AndroidBrowser.h"

#include <QImageReader>

#include <sys/stat.h>

#include "media/MediaThumbnails.h"
#include "media/ThumbnailFiles.h"
#include "phone/PhoneBridge.h"
#include "phone/PhoneNames.h"
#include "phone/PhoneTable.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/PrivateFolders.h"
#include "platform/TypeInfo.h"
#include "views/ExplorerIconView.h"

namespace {

// Pictures the phone keeps no thumbnail of are fetched whole up to this size.
constexpr quint64 largestFetchedPicture = 20971520;

// Both kinds of file that land in the thumbnail folder take a fresh UUID as their name, so fetches
// cannot collide and no phone name is used as it stands.
QString newName() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void removeQuietly(const QUrl& url) { removePrivateItem(nativePath(url)); }

}  // namespace

// Finds the row an icon-view entry stands for. Id, storage and name must all match, so an address
// from an older listing gives none once the item was renamed or removed.
std::optional<int> AndroidBrowser::rowOfEntry(const QUrl& url) const {
    // The address is "android://phone/<storage>/<id>/<name>", the name one encoded component.
    const QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    // The path begins with "/", so the first piece is empty: "/65537/42/a.jpg" splits into "",
    // "65537", "42" and "a.jpg", four pieces.
    if (url.scheme() != QLatin1String("android") || parts.size() != 4) return std::nullopt;
    bool storageRead = false, idRead = false;
    const quint32 storage = parts[1].toUInt(&storageRead);
    const quint32 id = parts[2].toUInt(&idRead);
    if (!storageRead || !idRead) return std::nullopt;
    // Decoded only after the split, so a "%2F" inside the name cannot be taken for a separator.
    const QString name = textFromUtf8(QByteArray::fromPercentEncoding(parts[3].toLatin1()));
    for (int row = 0; row < items.size(); ++row)
        if (items[row].id == id && items[row].storage == storage && items[row].name == name) return row;
    return std::nullopt;
}

// Answers from the cache, or starts a fetch and answers none for now. The result comes through
// finishThumbnail, which stores it and has the icons redrawn, so a later call finds it.
std::optional<QImage> AndroidBrowser::thumbnail(const Entry& entry) {
    if (entry.directory) return std::nullopt;
    const QString name = entry.name();
    const bool image = TypeInfo::isImage(name);
    if (!image && !TypeInfo::isVideo(name)) return std::nullopt;
    if (const QImage* cached = thumbnailCache.object(entry.url)) return *cached;
    // One fetch runs at a time and none while the browser is busy. Such a refusal is not noted as
    // a failure, so a later call may still start the fetch.
    if (thumbnailLoading || busy || thumbnailFailures.contains(entry.url)) return std::nullopt;
    const std::optional<int> row = rowOfEntry(entry.url);
    if (!row) return std::nullopt;
    // Copied, because the listing may change before the reply arrives.
    const PhoneItem item = items[*row];
    // Only finishThumbnail clears this flag, so each path that ends a fetch while the browser
    // lives must reach it, or no further thumbnail would be fetched.
    thumbnailLoading = true;
    // Private: the folder holds pictures from the phone. A failure shows as phonewire's.
    (void)PrivateFolders::makeAt(nativePath(thumbnailFolder));
    const QUrl target = urlFromNativePath(nativePath(thumbnailFolder) + '/' + newName().toLatin1() + ".jpg");
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run({QStringLiteral("thumb"), QString::number(item.id), displayText(nativePath(target))}, {},
                     [weak, target, entry, image, item](const PhoneReply& reply) {
                         if (weak) weak->thumbReplied(reply, target, entry, image, item);
                     });
    return std::nullopt;
}

// Uses the phone's own thumbnail if it can be read, else fetches a small enough picture whole and
// makes one from it, else notes a failure.
void AndroidBrowser::thumbReplied(const PhoneReply& reply, const QUrl& target, const Entry& entry, bool image,
                                  const PhoneItem& item) {
    if (!reply.error) {
        QImageReader reader(displayText(nativePath(target)));
        // Turns the picture as its orientation tag asks; a plain read would leave it as stored.
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (!picture.isNull()) {
            finishThumbnail(picture, entry);
            removeQuietly(target);
            return;
        }
    }
    // Only this exact message leads to the whole fetch, and only for pictures: 20971520 bytes
    // still pass, one byte more does not. Films, other errors and an unreadable thumbnail end as
    // failures.
    const bool fetchWhole = image && item.size <= largestFetchedPicture && reply.error &&
                            *reply.error == QLatin1String("No thumbnail available from phone.");
    if (!fetchWhole) {
        finishThumbnail(std::nullopt, entry);
        return;
    }
    // The extension comes from the phone: the name it forms must stay one name in the folder.
    const QString extension = TypeInfo::pathExtension(entry.name());
    QString fileName = newName();
    // An extension that would make an unusable name is left off, and the file is fetched under the
    // bare UUID.
    if (!extension.isEmpty() && isSafeLocalName(fileName + '.' + extension)) fileName += '.' + extension;
    const QByteArray fallbackPath = nativePath(thumbnailFolder) + '/' + fileName.toUtf8();
    const QUrl fallback = urlFromNativePath(fallbackPath);
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run({QStringLiteral("get"), QString::number(item.id), displayText(fallbackPath)}, {},
                     [weak, entry, fallback](const PhoneReply& got) {
                         if (!weak) return;
                         if (got.error) {
                             weak->finishThumbnail(std::nullopt, entry);
                             removeQuietly(fallback);
                             return;
                         }
                         const Entry local(fallback);
                         // The fetched copy is gone once its thumbnail is made, so neither may
                         // stay behind in the desktop's shared thumbnail folder.
                         const auto forget = [fallback] {
                             removePrivateItem(ThumbnailFiles::thumbnailPath(nativePath(fallback), QStringLiteral("x-large"))
                                            .toUtf8());
                             removeQuietly(fallback);
                         };
                         if (!MediaThumbnails::shared().supports(local)) {
                             weak->finishThumbnail(std::nullopt, entry);
                             forget();
                             return;
                         }
                         // The request reads the fetched copy, so the copy is removed in the
                         // callback and not right after the call.
                         MediaThumbnails::shared().request(local, [weak, entry, forget](const std::optional<QImage>& made) {
                             if (weak) weak->finishThumbnail(made, entry);
                             forget();
                         });
                     });
}

// Ends a fetch, good or bad. A null image counts as a failure, and a failed address is not tried
// again while it stays in the set.
void AndroidBrowser::finishThumbnail(const std::optional<QImage>& image, const Entry& entry) {
    if (image && !image->isNull()) thumbnailCache.insert(entry.url, new QImage(*image));
    else thumbnailFailures.insert(entry.url);
    thumbnailLoading = false;
    icons->redrawMedia();
}

// Asks for an item's details once per id. The id is noted before the reply, so a failed request is
// not repeated, while a call refused because the browser is busy leaves no note and can be made
// again.
void AndroidBrowser::requestMetadata(const PhoneItem& item) {
    if (item.folder || busy) return;
    if (metadataRequested.contains(item.id)) return;
    metadataRequested.insert(item.id);
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run({QStringLiteral("info"), QString::number(item.id)}, {}, [weak, item](const PhoneReply& reply) {
        if (!weak || reply.error) return;
        // The two lists hold their own copies of an item, so the details go into both; otherwise
        // they would be lost when one list is rebuilt from the other.
        const auto merge = [&](QList<PhoneItem>& list) {
            for (PhoneItem& listed : list) {
                if (listed.id != item.id || listed.storage != item.storage) continue;
                listed.width = reply.width;
                listed.height = reply.height;
                listed.created = reply.created;
                return;
            }
        };
        merge(weak->items);
        merge(weak->baseItems);
        // Rows may have moved while the request ran, so the row is looked up now rather than
        // remembered.
        for (int row = 0; row < weak->items.size(); ++row) {
            if (weak->items[row].id != item.id) continue;
            weak->table->rows()->reloadRow(row);
            break;
        }
    });
}
