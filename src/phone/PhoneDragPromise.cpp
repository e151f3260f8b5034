#include "phone/PhoneDragPromise.h"

#include "phone/PhoneClipboard.h"
#include "platform/DragFolders.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/TypeInfo.h"

#include <QEventLoop>
#include <QPointer>

namespace {

// The forms of the file list that receivers read: the standard one, KDE's (the same list) and
// GNOME's (the action, then one URL per line).
const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QStringList fileListTypes{QStringLiteral("text/uri-list"), QStringLiteral("application/x-kde4-urilist"),
                                gnomeCopiedFiles};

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

struct PhoneDragData::Copies : std::enable_shared_from_this<Copies> {
    QList<PhoneItem> items;
    Report report;
    enum class Download { waiting, running, ended } download = Download::waiting;
    std::shared_ptr<PhoneTransfer> transfer;
    QByteArray folder;                // the copies' folder, while it stands
    std::optional<QString> failure;  // why there are no copies
    QList<QUrl> files;               // the copies, once whole
    bool handedOn = false;           // another program took the drop or asked for the files
    bool cancelled = false;
    bool reported = false;
    // The loops of the questions waiting for the download: a receiver may ask again, or for
    // another form of the list, before the first answer.
    QList<QPointer<QEventLoop>> waitingLoops;

    void start() {
        if (download != Download::waiting) return;
        download = Download::running;
        const DragFolders::Made made = DragFolders::make();
        if (made.error) {
            failure = made.error->message;
            return ended();
        }
        folder = made.path;
        transfer = PhoneTransfer::create();
        const std::weak_ptr<Copies> weak = weak_from_this();
        transfer->progress = [weak](double fraction) {
            const std::shared_ptr<Copies> held = weak.lock();
            if (held && !held->cancelled && held->report.progress) held->report.progress(fraction);
        };
        const QUrl target = urlFromNativePath(folder);
        transfer->download(items, target, [held = shared_from_this(), target](const std::optional<QString>& message) {
            held->transfer.reset();
            if (message || held->cancelled) {
                // What a failed or cancelled download left goes with its folder: nothing partial
                // is handed on.
                held->removeFolder();
                if (!held->cancelled) held->failure = message;
            } else {
                for (const PhoneItem& item : std::as_const(held->items))
                    held->files.append(childURL(target, item.name.toUtf8()));
            }
            held->ended();
        });
    }

    void removeFolder() {
        if (!folder.isEmpty()) (void)removePrivateItem(folder);
        folder.clear();
        files.clear();
    }

    // The download's end, or the drag's when it came later.
    void ended() {
        download = Download::ended;
        for (const QPointer<QEventLoop>& loop : std::as_const(waitingLoops))
            if (loop) loop->quit();
        if (handedOn || cancelled) reportEnd();
    }

    void reportEnd() {
        if (reported) return;
        reported = true;
        if (report.ended)
            report.ended(cancelled ? std::optional<QString>(PhoneTransfer::cancelledMessage()) : failure, handedOn);
    }

    void handOn() {
        if (handedOn || cancelled) return;
        handedOn = true;
        start();
        if (download == Download::running) {
            if (report.waiting) report.waiting();
        } else {
            reportEnd();
        }
    }

    void cancel() {
        if (cancelled || handedOn) return;
        cancelled = true;
        if (download == Download::running) {
            // The folder goes now, so a program that quits next leaves nothing, and again when the
            // engine has stopped: the file phonewire is still sending cannot be put in place in a
            // folder that is gone, and nothing after it is fetched.
            transfer->cancel();
            if (!folder.isEmpty()) (void)removePrivateItem(folder);
            return;
        }
        removeFolder();
        if (download == Download::ended) reportEnd();
    }
};

PhoneDragData::PhoneDragData(const QList<PhoneItem>& items, Report report) : copies(std::make_shared<Copies>()) {
    copies->items = items;
    copies->report = std::move(report);
    PhoneClipboard::write(*this, items);
}

PhoneDragData::~PhoneDragData() {
    // Data that goes before its drag ended was never dropped anywhere.
    copies->cancel();
}

QStringList PhoneDragData::formats() const {
    // The lists are made when asked for, so they are named here, not stored.
    return fileListTypes + QMimeData::formats();
}

void PhoneDragData::dragStarted() { copies->start(); }

void PhoneDragData::dragEnded(Qt::DropAction action, bool droppedOnAnotherProgram) {
    if (droppedOnAnotherProgram && action != Qt::IgnoreAction) copies->handOn();
    else copies->cancel();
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
    held->handOn();
    if (held->download == Copies::Download::running) {
        QEventLoop loop;
        held->waitingLoops.append(&loop);
        loop.exec();
    }
    return held->files;
}
