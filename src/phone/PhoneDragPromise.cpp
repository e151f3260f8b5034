#include "phone/PhoneDragPromise.h"

#include "phone/PhoneClipboard.h"
#include "phone/PhoneWorkFolders.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/TypeInfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

namespace {

// The forms of the file list that receivers read: the standard one, KDE's (the same list) and
// GNOME's (the action, then one URL per line).
const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QStringList fileListTypes{QStringLiteral("text/uri-list"), QStringLiteral("application/x-kde4-urilist"),
                                gnomeCopiedFiles};

QList<QByteArray>& answeredWorkFolders() {
    static QList<QByteArray> folders;
    return folders;
}

void keepUntilQuit(const QByteArray& folder) {
    static bool removedAtQuit = false;
    if (!removedAtQuit)
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { PhoneDragData::removeWorkFolders(); });
            removedAtQuit = true;
        }
    answeredWorkFolders().append(folder);
}

}  // namespace

PhoneDragPromise::PhoneDragPromise(PhoneItem item) : promised(std::move(item)) {}

QString PhoneDragPromise::fileType() const {
    if (promised.folder) return QStringLiteral("inode/directory");
    const QString type = TypeInfo::mimeTypeName(promised.name);
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}

QString PhoneDragPromise::fileName() const { return promised.name; }

QStringList PhoneDragPromise::writableTypes() const {
    return fileListTypes + QStringList{PhoneClipboard::type()};
}

QByteArray PhoneDragPromise::data(const QString& type) const {
    return type == PhoneClipboard::type() ? PhoneClipboard::writer(promised) : QByteArray();
}

void PhoneDragPromise::writePromise(const QUrl& destination,
                                    std::function<void(const std::optional<Error>&)> completion) const {
    const QUrl folder = destination.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    PhoneTransfer::create()->download({promised}, folder, [completion](const std::optional<QString>& message) {
        if (message) completion(Error::make(QStringLiteral("Tarnwell.MTP"), 1, *message));
        else completion(std::nullopt);
    });
}

struct PhoneDragData::Copies {
    QList<PhoneItem> items;
    Download download;
    ShowFailure showFailure;
    bool asked = false;
    bool finished = false;
    QList<QUrl> files;
    // The loops of the questions waiting for the download: a receiver may ask again, or for
    // another form of the list, before the first answer.
    QList<QPointer<QEventLoop>> waiting;

    void finish(QList<QUrl> answer) {
        files = std::move(answer);
        finished = true;
        for (const QPointer<QEventLoop>& loop : std::as_const(waiting))
            if (loop) loop->quit();
    }
};

PhoneDragData::PhoneDragData(const QList<PhoneItem>& items, Download download, ShowFailure showFailure)
    : copies(std::make_shared<Copies>()) {
    copies->items = items;
    copies->download = std::move(download);
    copies->showFailure = std::move(showFailure);
    PhoneClipboard::write(*this, items);
}

QStringList PhoneDragData::formats() const {
    // The lists are made when asked for, so they are named here, not stored.
    return fileListTypes + QMimeData::formats();
}

QVariant PhoneDragData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!fileListTypes.contains(mimeType))
        return QMimeData::retrieveData(mimeType, type);
    QByteArray answer = mimeType == gnomeCopiedFiles ? QByteArray("copy") : QByteArray();
    for (const QUrl& file : copiedFiles()) {
        if (mimeType == gnomeCopiedFiles) answer += '\n' + file.toEncoded();
        else answer += file.toEncoded() + "\r\n";
    }
    return answer;
}

QList<QUrl> PhoneDragData::copiedFiles() const {
    // Held here: the drag, and this data with it, may be deleted while the download runs.
    const std::shared_ptr<Copies> held = copies;
    if (!held->asked) {
        held->asked = true;
        const PhoneWorkFolder made = makePhoneWorkFolder(QStringLiteral("Tarnwell-Drag-"));
        if (made.error) {
            if (held->showFailure) held->showFailure(made.error->message);
            held->finish({});
        } else {
            const QUrl folder = made.url;
            PhoneTransfer::Done done = [held, folder](const std::optional<QString>& message) {
                // What a failed download left goes with its folder: nothing partial is handed on.
                if (message) {
                    removeItem(nativePath(folder));
                    held->finish({});
                    return;
                }
                keepUntilQuit(nativePath(folder));
                QList<QUrl> files;
                for (const PhoneItem& item : std::as_const(held->items))
                    files.append(childURL(folder, item.name.toUtf8()));
                held->finish(files);
            };
            if (held->download) held->download(held->items, folder, std::move(done));
            else PhoneTransfer::create()->download(held->items, folder, std::move(done));
        }
    }
    if (!held->finished) {
        QEventLoop loop;
        held->waiting.append(&loop);
        loop.exec();
    }
    return held->files;
}

void PhoneDragData::removeWorkFolders() {
    for (const QByteArray& folder : std::as_const(answeredWorkFolders())) removeItem(folder);
    answeredWorkFolders().clear();
}
