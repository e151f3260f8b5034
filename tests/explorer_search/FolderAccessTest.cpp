/*
 * Checks what the explorer shows when a folder cannot be read. isFolderPermissionError looks
 * through a chain of wrapped errors for a refusal; showFolderReadError then shows either the
 * banner, with its title, reason and button, or the plain text for an empty list. The errors are
 * made by hand and handed to the window, so no folder has to be locked and the tests also work for
 * root, whom permissions do not stop. The remaining tests cover the banner's size, its single
 * construction, and the comparison of folders reached by different paths.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <cerrno>

#include <unistd.h>

#include "chrome/Symbols.h"
#include "common/QtPrinters.h"
#include "common/ScopedHome.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/FolderAccess.h"

namespace {

// Takes the links from the outermost to the innermost, and needs at least one. An error can only
// wrap one that exists, so the last link is made first and the loop works outwards: for A, B, C it
// makes C, wraps it in B, then in A. With a single link the index starts at -1 and the loop does
// not run.
Error chain(const QList<std::pair<QString, int>>& links) {
    Error error = Error::make(links.last().first, links.last().second, "inner");
    for (qsizetype i = links.size() - 2; i >= 0; --i)
        error = Error::wrapping(links[i].first, links[i].second, "outer", error);
    return error;
}

}  // namespace

TEST(FolderAccess, TellsRefusalsFromOtherReadErrors) {
    const QString file = ErrorDomain::file;
    const QString posix = ErrorDomain::posix;
    QList<std::pair<QString, int>> ninthIsPermission;
    for (int i = 0; i < 8; ++i) ninthIsPermission.append({file, FileErrorCode::readUnknown});
    ninthIsPermission.append({posix, EACCES});
    // Dropping the first link moves EACCES from ninth to eighth place. The two cases mark the
    // limit: the eighth error in a chain is still looked at, the ninth is not.
    QList<std::pair<QString, int>> eighthIsPermission = ninthIsPermission.mid(1);
    struct Case {
        const char* what;
        QList<std::pair<QString, int>> links;
        bool permission;
    } cases[] = {
        {"no permission", {{file, FileErrorCode::readNoPermission}}, true},
        {"wrapped EACCES", {{file, FileErrorCode::readUnknown}, {posix, EACCES}}, true},
        {"EPERM", {{posix, EPERM}}, true},
        {"no such file", {{file, FileErrorCode::readNoSuchFile}, {posix, ENOENT}}, false},
        {"code 13 of another domain", {{file, 13}}, false},
        {"permission as the ninth error", ninthIsPermission, false},
        {"permission as the eighth error", eighthIsPermission, true},
    };
    // A code counts only together with its domain: EACCES is 13 on Linux, but 13 in the file
    // domain is no refusal.
    for (const Case& c : cases) EXPECT_EQ(isFolderPermissionError(chain(c.links)), c.permission) << c.what;
}

TEST(FolderAccess, ARefusalShowsTheBannerAndOtherErrorsTheEmptyText) {
    TestDir dir({"Downloads/"});
    Explorer window(QUrl::fromLocalFile(dir.path("Downloads")));
    // An area of known size in place of the window's own, so that the banner's width can be
    // checked against it.
    QWidget area;
    area.resize(600, 400);
    window.configureFolderAccess(&area);

    // The refusal is recognised from the inner EACCES, while the status line shows the text of the
    // outer error.
    window.showFolderReadError(Error::wrapping(ErrorDomain::file, FileErrorCode::readUnknown,
                                               "You don't have permission to view this folder.",
                                               Error::make(ErrorDomain::posix, EACCES, "Permission denied")));
    EXPECT_FALSE(window.folderAccessPanel->isHidden());
    EXPECT_TRUE(window.emptyLabel->isHidden());
    EXPECT_EQ(window.folderAccessTitle->text(), "You don’t have permission to open “Downloads”");
    EXPECT_EQ(window.folderAccessMessage->text(),
              "It belongs to you, but its permissions don’t let you see its contents.");
    EXPECT_EQ(window.status->text(), "You don't have permission to view this folder.");
    // Checked with ASSERT because the next line reads the value.
    ASSERT_TRUE(window.blockedFolder.has_value());
    EXPECT_EQ(window.blockedFolder->toLocalFile(), dir.path("Downloads"));
    EXPECT_LE(window.folderAccessPanel->width(), 420);

    // The same window gets another kind of error: the banner has to go, and the blocked folder has
    // to be forgotten with it.
    window.showFolderReadError(Error::make(ErrorDomain::posix, ENOENT, "No such file or directory"));
    EXPECT_TRUE(window.folderAccessPanel->isHidden());
    EXPECT_FALSE(window.emptyLabel->isHidden());
    EXPECT_EQ(window.emptyLabel->text(), "Cannot read this folder");
    EXPECT_EQ(window.status->text(), "No such file or directory");
    EXPECT_FALSE(window.blockedFolder.has_value());
}

TEST(FolderAccess, ANarrowAreaGetsABannerSixteenInFromEachSide) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    QWidget area;
    area.resize(300, 400);
    window.configureFolderAccess(&area);
    window.showFolderReadError(Error::make(ErrorDomain::posix, EPERM, "Operation not permitted"));
    // Below the limit of 420 the width follows the area: 300 less 16 on each side is 268.
    EXPECT_EQ(window.folderAccessPanel->width(), 300 - 32);
    EXPECT_EQ(window.folderAccessPanel->x(), 16);
}

TEST(FolderAccess, ALinkToTheFolderIsTheSameFolder) {
    TestDir dir({"real/"});
    ASSERT_TRUE(QFile::link(dir.path("real"), dir.path("alias")));
    EXPECT_EQ(locationIdentity(dir.path("alias")), locationIdentity(dir.path("real")));
    // There is no folder called missing, so the system could not resolve this path as written; the
    // ".." has to cancel it first.
    EXPECT_EQ(locationIdentity(dir.path("missing/../real")), locationIdentity(dir.path("real")));
}

// Building the banner again must not pile up a second set of buttons (or leak the first).
TEST(FolderAccess, TheBannerIsBuiltOnce) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    const auto buttons = [&] { return window.folderAccessPanel->findChildren<QPushButton*>().size(); };
    // The window has already built the banner by itself, so both calls below are repeats.
    ASSERT_EQ(buttons(), 1);
    QWidget* area = window.folderAccessPanel->parentWidget();
    window.configureFolderAccess(area);
    window.configureFolderAccess(area);
    EXPECT_EQ(buttons(), 1);
    // Only direct children are counted, because layouts nested inside the panel's own layout are
    // legitimate and would blur the number.
    EXPECT_EQ(window.folderAccessPanel->findChildren<QLayout*>(Qt::FindDirectChildrenOnly).size(), 1)
        << "no second layout hangs beside the first";
    EXPECT_EQ(window.folderAccessPanel->parentWidget(), area);
}

// Icons by theme name show nothing on a desktop without that theme; the banner's button wears
// the program's own symbol. It is the only one: a refusal comes from the folder's owner and
// permissions, which no folder chooser and no settings page changes, inside a Flatpak sandbox
// as much as on the desktop.
TEST(FolderAccess, TheBannerOffersOnlyTryingAgain) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    QStringList shown;
    // The name is added only for the program's own symbols, so an icon taken from the desktop's
    // theme would give "[]" and fail the comparison.
    for (QPushButton* button : window.folderAccessPanel->findChildren<QPushButton*>())
        shown.append(button->text() + " [" + (isSymbolIcon(button->icon()) ? button->icon().name() : QString()) + "]");
    EXPECT_EQ(shown, QStringList{"Try again [arrow.clockwise]"});
}

// A refusal names the folder's owner where it can be read.
TEST(FolderAccess, ARefusalNamesTheOwner) {
    ScopedHome home;
    TestDir dir({"Mine/", "Theirs/"});
    // Only root can hand a folder to another user.
    const bool root = ::geteuid() == 0;
    // The expected text below calls user 65534 "nobody". Without root the folder cannot be given
    // away, and the second case then repeats the first one.
    if (root) ASSERT_EQ(::chown(QFile::encodeName(dir.path("Theirs")).constData(), 65534, 65534), 0);

    const QString mine = "It belongs to you, but its permissions don’t let you see its contents.";
    struct Case {
        const char* what;
        const char* folder;
        QString message;
    } cases[] = {
        {"one's own folder", "Mine", mine},
        {"another user's folder", root ? "Theirs" : "Mine",
         root ? "It belongs to nobody, and its permissions don’t let you see its contents." : mine},
        {"a folder whose owner cannot be read", "Gone",
         "Its permissions, or those of a folder that holds it, don’t let you see its contents."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Explorer window(QUrl::fromLocalFile(dir.path()));
        // The address is set in the tab directly, without opening the folder: "Gone" was never
        // created and could not be opened. The banner's text is then worked out for this folder.
        window.tabs[window.active].url = QUrl::fromLocalFile(dir.path(c.folder));
        window.showFolderReadError(Error::make(ErrorDomain::posix, EACCES, "Permission denied"));
        EXPECT_EQ(window.folderAccessTitle->text(), QString("You don’t have permission to open “") + c.folder + "”");
        EXPECT_EQ(window.folderAccessMessage->text(), c.message);
        QStringList shown;
        for (QPushButton* button : window.folderAccessPanel->findChildren<QPushButton*>())
            if (button->isVisibleTo(window.folderAccessPanel)) shown.append(button->text());
        EXPECT_EQ(shown, QStringList{"Try again"});
    }
}

TEST(FolderAccess, OnALowWindowTheBannerKeepsItsLinesAndItsButtonInView) {
    TestDir dir({"Locked/"});
    Explorer window(QUrl::fromLocalFile(dir.path("Locked")));
    // The smallest size the window allows, where the banner has the least height to fit into.
    window.resize(600, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.showFolderReadError(Error::make(ErrorDomain::posix, EACCES, "Permission denied"));
    EXPECT_TRUE(window.table->header()->isHidden()) << "no column titles over the banner";

    QWidget* area = window.folderAccessPanel->parentWidget();
    ASSERT_TRUE(area);
    QPushButton* tryAgain = nullptr;
    for (QPushButton* button : window.folderAccessPanel->findChildren<QPushButton*>())
        if (button->text() == "Try again") tryAgain = button;
    // Found by its text, and checked before its position is read in the loop.
    ASSERT_TRUE(tryAgain);
    for (QWidget* part : {static_cast<QWidget*>(window.folderAccessTitle), static_cast<QWidget*>(window.folderAccessMessage),
                          static_cast<QWidget*>(tryAgain)}) {
        // The parts need not be direct children of the area, so their corners are mapped into its
        // coordinates. The whole rectangle must lie inside; a line or button cut off at the edge
        // fails.
        const QRect placed(part->mapTo(area, QPoint(0, 0)), part->size());
        EXPECT_TRUE(area->rect().contains(placed))
            << "area " << area->width() << "×" << area->height() << ", part at " << placed.y() << " of height "
            << placed.height();
    }

    ASSERT_TRUE(QDir(dir.path("Locked")).exists());
    // The folder itself was readable all along and only the error was made up, so reading it again
    // succeeds and must undo what the banner hid.
    window.refresh();
    EXPECT_FALSE(window.table->header()->isHidden()) << "the list's titles come back with the list";
}
