// Compress: the selected items become one zip archive beside them, written in the background;
// the archive is selected when it is done and Undo moves it to the Trash.
#include "fileops/ExplorerCompression.h"

#include <QLabel>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/CollisionNames.h"
#include "fileops/FailureLines.h"
#include "fileops/ZipWriting.h"
#include "platform/CopyWorkItems.h"
#include "platform/Descriptor.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/FileOperations.h"
#include "platform/ItemKind.h"
#include "platform/NativePath.h"
#include "platform/PlacingWithoutReplacing.h"
#include "platform/Removal.h"
#include "platform/WorkRecord.h"
#include "views/ExplorerIconView.h"

namespace {

Error failure(const QString& message) { return Error::make(QStringLiteral("Tarnwell.Compression"), 1, message); }

ExplorerCompression::Outcome failed(std::optional<Error> error) {
    ExplorerCompression::Outcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

// The private folder the archive is written in, beside the items (see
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
};

bool userIsIn(gid_t group) {
    if (::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 && std::find(groups.begin(), groups.begin() + listed, group) != groups.begin() + listed;
}

QString groupName(gid_t group) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(group);
}

QString leftOutSentence(const ZipWriting::LeftOut& item) {
    return whatItemIs(displayText(item.path), item.type) + QStringLiteral(" and was left out.");
}

// Who may not open an archive of the permissions `given` though a new file's `plain` ones would
// let them, and why; empty when nobody.
QString privacyOf(mode_t plain, mode_t given, gid_t group, bool oneGroupOfTheUsers, bool narrowedByAccessList) {
    const mode_t withheld = plain & ~given & 0044;
    if (!withheld) return {};
    const QString who = (given & 0044) == 0 ? QStringLiteral("only you can open it")
                        : (given & 0040)    ? QStringLiteral("only you and group \u201C%1\u201D can open it").arg(groupName(group))
                                            : QStringLiteral("group \u201C%1\u201D cannot open it").arg(groupName(group));
    const QString why = !oneGroupOfTheUsers     ? QStringLiteral("its items do not all belong to one group of yours")
                        : narrowedByAccessList ? QStringLiteral("access lists limit who may read some of its items")
                        : (given & 0044) == 0  ? QStringLiteral("some of its items are private")
                        : (withheld & 0004)    ? QStringLiteral("some of its items are closed to others")
                                               : QStringLiteral("some of its items are closed to that group");
    return who + QStringLiteral(", as ") + why;
}

}  // namespace

namespace ExplorerCompression {

Outcome createArchive(const QList<ChosenItem>& chosen) {
    if (chosen.isEmpty()) return failed(failure(QStringLiteral("Select an item to compress.")));
    QList<QByteArray> items;
    for (const ChosenItem& item : chosen) items.append(standardizedNativePath(nativePath(item.url)));
    const QByteArray folder = parentPath(items.first());
    // The root has no folder to hold an archive of it.
    for (const QByteArray& item : items)
        if (item.isEmpty() || lastComponent(item).isEmpty() || parentPath(item) != folder)
            return failed(failure(QStringLiteral("Select items from the same folder.")));

    const Descriptor holder(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!holder) return failed(systemError(errno));
    WorkFolder work;
    {
        // Private: nobody else may open the archive while it is written.
        CopyWorkItems::MadeFolder made;
        if (FileResult notMade = CopyWorkItems::makeFolderIn(holder.get(), folder, made)) return failed(notMade);
        work.path = folder + (folder.endsWith('/') ? "" : "/") + made.name;
        work.folder.reset(made.descriptor);
        struct stat facts {};
        if (::fstat(work.folder.get(), &facts) != 0) return failed(systemError(errno));
        work.identity = identityOf(facts);
    }
    // Made with the permissions the user's umask gives a new file, narrowed below.
    const Descriptor archive(
        ::openat(work.folder.get(), "archive.zip", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!archive) return failed(systemError(errno));
    QList<ZipWriting::Item> parts;
    for (qsizetype i = 0; i < chosen.size(); ++i) parts.append({lastComponent(items[i]), chosen[i].identity});
    const ZipWriting::Written written = ZipWriting::writeArchive(holder.get(), parts, archive.get(), {work.identity});
    if (written.error) return failed(written.error);

    // Narrowed before it is moved out, so the archive never shows under its name more open than
    // what was read into it: whatever the names hold by now. Its group is the one its folder gave
    // it, or the user's own, so group permissions mean what they meant only where every file
    // and folder read belongs to one group, which it then takes; a link lends nothing its folder
    // does not. A folder with a default access list gives a new file that list, named entries
    // and all, and a mode only sets their mask: the archive keeps the owner, group and other
    // entries alone, the rights of what it holds and not of where it lies.
    struct stat made {};
    if (::fstat(archive.get(), &made) != 0) return failed(systemError(errno));
    const ZipWriting::NewFilePermissions plain = ZipWriting::permissionsOfNewFile(archive.get(), made.st_mode);
    const bool nothingRead = !written.group && !written.groupsDiffer;
    const bool oneGroupOfTheUsers = written.group && userIsIn(*written.group);
    gid_t group = made.st_gid;
    mode_t lent = nothingRead ? 0077 : 0;
    if (oneGroupOfTheUsers && (*written.group == made.st_gid || ::fchown(archive.get(), uid_t(-1), *written.group) == 0)) {
        group = *written.group;
        lent = written.allowed;
    }
    mode_t given = (plain.mode & 0700) | (plain.mode & lent & 0077);
    QString listKept;
    if (plain.accessList) {
        if (const int error = ZipWriting::keepOnlyModeEntries(archive.get(), given)) {
            // Its mask then lends the named entries nothing.
            given = plain.mode & 0700;
            listKept = QStringLiteral("only you can open it, as the access list its folder gave it could not be removed (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    if (::fchmod(archive.get(), given) != 0) return failed(systemError(errno));

    const QByteArray name = (items.size() == 1 ? lastComponent(items.first()) : QByteArray("Archive")) + ".zip";
    QByteArray placed;
    const int error = placeMadeItemUnderFreeName(
        work.folder.get(), "archive.zip", holder.get(),
        [&name](const NameTaken& taken) { return numberedName(name, false, taken); }, placed);
    if (error) return failed(systemError(error));
    Outcome outcome;
    outcome.archive = urlFromNativePath(folder + (folder.endsWith('/') ? "" : "/") + placed);
    for (const ZipWriting::LeftOut& item : written.leftOut) outcome.leftOut.append(leftOutSentence(item));
    outcome.privacy = !listKept.isEmpty() ? listKept
                                          : privacyOf(plain.mode, given, group, oneGroupOfTheUsers || nothingRead,
                                                      written.narrowedByAccessList);
    struct stat placedFacts {};
    if (::fstat(archive.get(), &placedFacts) == 0) outcome.made = versionOf(placedFacts);
    return outcome;
}

Outcome createArchive(const QList<QUrl>& urls) {
    QList<ChosenItem> items;
    for (const QUrl& url : urls) items.append({url, std::nullopt});
    return createArchive(items);
}

QString leftOutLines(const QStringList& leftOut) {
    // A folder of thousands of sockets would not fit on any screen.
    constexpr qsizetype longestList = 10;
    if (leftOut.size() <= longestList) return leftOut.join(QLatin1Char('\n'));
    return (leftOut.first(longestList - 1) +
            QStringList{countOf(leftOut.size() - (longestList - 1), QStringLiteral("more named pipe, socket or device was"),
                                QStringLiteral("more named pipes, sockets and devices were")) +
                        QStringLiteral(" left out.")})
        .join(QLatin1Char('\n'));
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
    const QList<ChosenItem> items = commandItems();
    if (items.isEmpty()) return;

    beginBusy(BusyWork::compression);
    status->setText(QStringLiteral("Compressing ") + itemCount(items.size()) + QStringLiteral("\u2026"));
    QPointer<Explorer> window(this);
    Dispatch::onPool([items, window] {
        const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(items);
        Dispatch::onMain([outcome, window] {
            if (!window) return;
            Explorer& self = *window;
            if (!outcome.archive) {
                self.endBusy(BusyWork::compression);
                self.refresh();
                self.showError(QStringLiteral("Cannot compress items"),
                               outcome.error ? outcome.error->message : QString());
                return;
            }
            const QUrl archive = *outcome.archive;
            // As the work placed it: by now its name may hold another item.
            if (outcome.made) self.fileUndo = trashUndo({{archive, *outcome.made}});
            const auto finish = [outcome, archive, window] {
                if (!window) return;
                Explorer& self = *window;
                self.endBusy(BusyWork::compression);
                // Selected only where the window still shows the archive's folder.
                if (standardizedNativePath(nativePath(self.current())) == parentPath(nativePath(archive))) {
                    self.selectURL(archive);
                    self.syncIconView();
                    const QModelIndexList rows = self.table->selectionModel()->selectedRows();
                    if (self.viewMode != 6 && !rows.isEmpty()) self.iconView->scrollToItem(rows.first().row());
                }
                self.status->setText(QStringLiteral("Created ") + displayText(nativeName(archive)) +
                                     (outcome.privacy.isEmpty() ? QString() : QStringLiteral(" \u00B7 ") + outcome.privacy) +
                                     QStringLiteral(" \u00B7 Ctrl+Z to undo"));
                if (!outcome.leftOut.isEmpty())
                    self.showError(failureTitle(outcome.leftOut.size(), QStringLiteral("be archived")),
                                   ExplorerCompression::leftOutLines(outcome.leftOut));
            };
            // The archive's row is taken in, busy until it is: a listing of the whole folder, of
            // twenty thousand items compressed, say, held the window as long as it took.
            if (self.listingTakesInNames() && standardizedNativePath(nativePath(self.current())) == parentPath(nativePath(archive))) {
                self.takeInChangesThen({nativeName(archive)}, finish);
            } else {
                self.refresh();
                finish();
            }
        });
    });
}
