// Compress: the selected items become one zip archive beside them, made by the system's zip in
// the background; the archive is selected when it is done and Undo moves it to the Trash.
#include "fileops/ExplorerCompression.h"

#include <QLabel>
#include <QPointer>
#include <QStringDecoder>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/CollisionNames.h"
#include "platform/ChildProcess.h"
#include "platform/CopyWorkItems.h"
#include "platform/Descriptor.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/PlacingWithoutReplacing.h"
#include "platform/Removal.h"
#include "platform/WorkRecord.h"
#include "views/ExplorerIconView.h"

namespace {

Error failure(const QString& message) { return Error::make(QStringLiteral("Tarnwell.Compression"), 1, message); }

// The private folder zip writes the archive into, beside the items (see
// CopyWorkItems::makeFolderIn), removed on every way out of the build. Another member of a folder
// others may write to can rename it and put another folder under its name meanwhile: everything
// is done through the folder made, and only that folder is removed, whatever its name holds.
struct WorkFolder {
    QByteArray path;
    Descriptor folder;
    ItemIdentity identity;
    ~WorkFolder() {
        if (folder && !removeProvenWorkItem(path, identity)) WorkRecord::noteFinished(path);
    }
    // The folder made, as a path a child process reaches it by whatever its name holds by then.
    QByteArray reachedPath() const {
        const QByteArray held = "/proc/" + QByteArray::number(::getpid()) + "/fd/" + QByteArray::number(folder.get());
        struct stat facts {};
        return ::stat(held.constData(), &facts) == 0 && identityOf(facts) == identity ? held : path;
    }
};

// Text a program wrote, when it is readable.
QString readableText(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text.trimmed();
}

// zip's complaint as a sentence: its text when it wrote readable text, else the status. When
// the archive itself could not be made or written (a full disk, a failing volume), zip tells
// the system's sentence on a line "zip I/O error: ..." of its standard output, which is the
// sentence that tells the user what is wrong.
QString zipFailure(const ProgramOutcome& run) {
    // zip's codes for a temporary file, a write and a create that failed.
    const bool archiveFailed = !run.signalled && (run.status == 10 || run.status == 14 || run.status == 15);
    if (archiveFailed) {
        const QLatin1StringView systemSays("zip I/O error: ");
        for (const QByteArray& stream : {run.standardOutput, run.standardError}) {
            const QString text = readableText(stream);
            for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
                line = line.trimmed();
                if (line.startsWith(systemSays) && line.size() > systemSays.size())
                    return line.sliced(systemSays.size()).trimmed().toString();
            }
        }
    }
    const QString trimmed = readableText(run.standardError);
    if (!trimmed.isEmpty()) return trimmed;
    return QStringLiteral("The selected items could not be compressed (code %1).").arg(run.status);
}

// The permissions of an archive of `items`: what zip gave it (the user's umask) less every
// group and other permission that one of the items withholds, so that packing a private file
// never lets others read it. A folder lets a class read what it holds only when that class may
// both list and enter it. Links are stored as links, and FIFOs and devices hold nothing of
// their own, so only files and folders count.
mode_t archiveMode(mode_t made, const QList<QByteArray>& items) {
    mode_t allowed = 0077;
    std::vector<QByteArray> pending(items.begin(), items.end());
    while (!pending.empty() && allowed) {
        const QByteArray path = std::move(pending.back());
        pending.pop_back();
        struct stat facts {};
        if (::lstat(path.constData(), &facts) != 0) continue;
        if (S_ISREG(facts.st_mode)) {
            allowed &= facts.st_mode & 0066;
            continue;
        }
        if (!S_ISDIR(facts.st_mode)) continue;
        mode_t folder = facts.st_mode & 0022;
        if ((facts.st_mode & 0050) == 0050) folder |= 0040;
        if ((facts.st_mode & 0005) == 0005) folder |= 0004;
        allowed &= folder;
        DIR* stream = ::opendir(path.constData());
        if (!stream) continue;
        while (const dirent* entry = ::readdir(stream)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            pending.push_back(path + '/' + name);
        }
        ::closedir(stream);
    }
    return (made & 0700) | (made & allowed);
}

}  // namespace

namespace ExplorerCompression {

Outcome createArchive(const QList<QUrl>& urls, const QByteArray& program) {
    if (urls.isEmpty()) return {std::nullopt, failure(QStringLiteral("Select an item to compress."))};
    QList<QByteArray> items;
    for (const QUrl& url : urls) items.append(standardizedNativePath(nativePath(url)));
    const QByteArray folder = parentPath(items.first());
    // The root has no folder to hold an archive of it.
    for (const QByteArray& item : items)
        if (item.isEmpty() || lastComponent(item).isEmpty() || parentPath(item) != folder)
            return {std::nullopt, failure(QStringLiteral("Select items from the same folder."))};

    const auto inFolder = [&folder](const QByteArray& name) { return folder + (folder.endsWith('/') ? "" : "/") + name; };
    const Descriptor holder(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!holder) return {std::nullopt, systemError(errno)};
    WorkFolder work;
    {
        // Private: nobody else may open the archive while zip writes it.
        CopyWorkItems::MadeFolder made;
        if (FileResult failed = CopyWorkItems::makeFolderIn(holder.get(), folder, made)) return {std::nullopt, failed};
        work.path = inFolder(made.name);
        work.folder.reset(made.descriptor);
        struct stat facts {};
        if (::fstat(work.folder.get(), &facts) != 0) return {std::nullopt, systemError(errno)};
        work.identity = identityOf(facts);
    }
    const QByteArray intermediate = work.reachedPath() + "/archive.zip";

    // "--" ends zip's options and "./" makes every name a path below the working folder, so no
    // item name is ever read as an option. Info-ZIP also takes options from the ZIPOPT and ZIP
    // variables ("-m" would delete the originals, "-TT" runs a command): the child never sees them.
    ProgramCall call{program, {"-r", "-y", "-q", intermediate, "--"}, folder, {"ZIPOPT", "ZIP"}};
    for (const QByteArray& item : items) call.arguments.append("./" + lastComponent(item));
    call.readStandardOutput = true;
    const ProgramOutcome run = runProgram(call);
    if (run.startError) return {std::nullopt, run.startError};
    if (run.signalled || run.status != 0) return {std::nullopt, failure(zipFailure(run))};
    // Narrowed before it is moved out, so the archive never shows under its name more open
    // than what it holds.
    const Descriptor archive(::openat(work.folder.get(), "archive.zip", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat made {};
    if (!archive || ::fstat(archive.get(), &made) != 0) return {std::nullopt, systemError(errno)};
    if (!S_ISREG(made.st_mode)) return {std::nullopt, systemError(EINVAL)};
    if (::fchmod(archive.get(), archiveMode(made.st_mode & 07777, items)) != 0) return {std::nullopt, systemError(errno)};

    const QByteArray name = (items.size() == 1 ? lastComponent(items.first()) : QByteArray("Archive")) + ".zip";
    const NameTaken taken = [&](const QByteArray& candidate) { return itemExists(inFolder(candidate)); };
    for (;;) {
        const QByteArray candidateName = numberedName(name, false, taken);
        const QByteArray candidate = inFolder(candidateName);
        const int error = renameAtWithoutReplacing(work.folder.get(), "archive.zip", holder.get(), candidateName);
        if (!error) return {urlFromNativePath(candidate), std::nullopt};
        // Another writer took the name between the test and the move: it counts as taken now,
        // so the next round goes on to the next number.
        if (error != EEXIST) return {std::nullopt, systemError(error)};
    }
}

}  // namespace ExplorerCompression

void Explorer::compressAction() {
    if (busy()) {
        Dialogs::beep();
        return;
    }
    // A phone tab's browser compresses its own items.
    if (current().scheme() == QLatin1String("android")) return;
    // The chosen items are followed with their folder, should it have a new path since.
    findShownFolderAgain();
    const QList<QUrl> urls = commandURLs();
    if (urls.isEmpty()) return;

    beginBusy();
    status->setText(QStringLiteral("Compressing ") + itemCount(urls.size()) + QStringLiteral("\u2026"));
    QPointer<Explorer> window(this);
    Dispatch::onPool([urls, window] {
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(urls);
        Dispatch::onMain([outcome, window] {
            if (!window) return;
            Explorer& self = *window;
            self.endBusy();
            if (!outcome.archive) {
                self.refresh();
                self.showError(QStringLiteral("Cannot compress items"),
                               outcome.error ? outcome.error->message : QString());
                return;
            }
            const QUrl archive = *outcome.archive;
            self.fileUndo = trashUndo({archive});
            self.refresh();
            // Selected only where the window still shows the archive's folder.
            if (standardizedNativePath(nativePath(self.current())) == parentPath(nativePath(archive))) {
                self.selectURL(archive);
                self.syncIconView();
                const QModelIndexList rows = self.table->selectionModel()->selectedRows();
                if (self.viewMode != 6 && !rows.isEmpty()) self.iconView->scrollToItem(rows.first().row());
            }
            self.status->setText(QStringLiteral("Created ") + displayText(nativeName(archive)) +
                                 QStringLiteral(" \u00B7 Ctrl+Z to undo"));
        });
    });
}
