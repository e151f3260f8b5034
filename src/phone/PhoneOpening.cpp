// Opening a phone file, and local copies of phone files for playback, the preview pane and
// open with. A phone file cannot be opened where it lies: it comes down into a new private
// folder of its own, first as ".downloading", then under its name, and the desktop opens the
// copy. Changes made to the copy never reach the phone.
#include "phone/AndroidBrowser.h"

#include <QLabel>

#include "phone/PhoneBridge.h"
#include "phone/PhoneNames.h"
#include "phone/PhoneTransfer.h"
#include "phone/PhoneWorkFolders.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"
#include "platform/TypeInfo.h"
#include "platform/Workspace.h"

namespace {

// Pictures and PDF documents go to the desktop's viewer of their type, as the product sends
// them to its picture viewer; everything else to the type's own application.
bool showsInViewer(const QString& name) {
    const QString extension = TypeInfo::pathExtension(name).toLower();
    if (extension.isEmpty()) return false;
    return extension == QLatin1String("pdf") || TypeInfo::isImage(QStringLiteral("file.") + extension);
}

QString noApplication(const QString& name) {
    return QStringLiteral("No app could open ") + name + QStringLiteral(". Use ") + PlatformNouns::copyToComputer +
           QStringLiteral(" to save it.");
}

}  // namespace

void AndroidBrowser::fetchCopy(const PhoneItem& item, const QString& prefix, const QString& message,
                               std::function<void(std::optional<QUrl>)> done) {
    const PhoneWorkFolder made = makePhoneWorkFolder(prefix);
    if (made.error) {
        unlock(made.error->message);
        done(std::nullopt);
        return;
    }
    const QByteArray folder = nativePath(made.url);
    if (prefix == QLatin1String(PhoneMediaCopies::folderPrefix)) PhoneMediaCopies::noteFolder(folder);
    const QByteArray partial = folder + "/.downloading";
    const QByteArray finished = folder + '/' + item.name.toUtf8();
    const std::optional<QString> partialText = phonewirePathText(partial);
    if (!partialText) {
        removePrivateItem(folder);
        unlock(QStringLiteral("The temporary folder\u2019s path is not valid UTF-8."));
        done(std::nullopt);
        return;
    }
    lock(message);
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run({QStringLiteral("get"), QString::number(item.id), *partialText}, {},
                     [weak, folder, partial, finished, done = std::move(done)](const PhoneReply& reply) {
                         // The copy stays where it is: nobody is left to use it.
                         if (!weak) return;
                         std::optional<QString> failure = reply.error;
                         if (!failure)
                             if (const FileResult moved = PhoneTransfer::placeDownloadedFile(partial, finished))
                                 failure = moved->message;
                         if (failure) {
                             removePrivateItem(folder);
                             weak->unlock(*failure);
                             done(std::nullopt);
                             return;
                         }
                         done(urlFromNativePath(finished));
                     });
}

void AndroidBrowser::openPhoneFile(const PhoneItem& item) {
    if (busy || item.folder || !isSafeLocalName(item.name)) return;
    const QString name = item.name;
    QPointer<AndroidBrowser> weak(this);
    fetchCopy(item, QStringLiteral("Tarnwell-Phone-"), QStringLiteral("Opening ") + name + QStringLiteral("\u2026"),
              [weak, name](std::optional<QUrl> copy) {
                  if (!weak || !copy) return;
                  if (showsInViewer(name)) {
                      const std::optional<Workspace::Application> viewer = Workspace::defaultApplication(*copy);
                      if (!viewer) return weak->unlock(noApplication(name));
                      if (const std::optional<Error> failed = Workspace::openWith(*viewer, {*copy}))
                          return weak->unlock(failed->message);
                      return weak->unlock(PlatformNouns::openedInViewer(viewer->name));
                  }
                  weak->unlock(Workspace::open(*copy) ? QStringLiteral("Opened a temporary copy of ") + name
                                                      : noApplication(name));
              });
}

void AndroidBrowser::prepareMedia(const Entry& entry, std::function<void(std::optional<QUrl>)> completion) {
    if (const auto copy = mediaCopies.constFind(entry.url); copy != mediaCopies.constEnd() && fm.fileExists(*copy)) {
        completion(*copy);
        return;
    }
    if (busy) {
        completion(std::nullopt);
        return;
    }
    const std::optional<int> row = rowOfEntry(entry.url);
    // The name becomes the copy's name in its folder: it must stay one name there.
    if (!row || items[*row].folder || !isSafeLocalName(items[*row].name)) {
        completion(std::nullopt);
        return;
    }
    const PhoneItem item = items[*row];
    const QUrl key = entry.url;
    QPointer<AndroidBrowser> weak(this);
    fetchCopy(item, QLatin1String(PhoneMediaCopies::folderPrefix),
              QStringLiteral("Preparing playback: ") + item.name + QStringLiteral("\u2026"),
              [weak, key, name = item.name, completion = std::move(completion)](std::optional<QUrl> copy) {
                  if (!weak) return;
                  if (copy) {
                      weak->mediaCopies.insert(key, *copy);
                      weak->unlock(QStringLiteral("Ready to play ") + name);
                  }
                  completion(copy);
              });
}
