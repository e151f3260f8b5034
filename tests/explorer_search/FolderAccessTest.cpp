#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include "chrome/Symbols.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FolderAccess.h"
#include "platform/Dialogs.h"

namespace {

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
    for (const Case& c : cases) EXPECT_EQ(isFolderPermissionError(chain(c.links)), c.permission) << c.what;
}

TEST(FolderAccess, ARefusalShowsTheBannerAndOtherErrorsTheEmptyText) {
    TestDir dir({"Downloads/"});
    Explorer window(QUrl::fromLocalFile(dir.path("Downloads")));
    QWidget area;
    area.resize(600, 400);
    window.configureFolderAccess(&area);

    window.showFolderReadError(Error::wrapping(ErrorDomain::file, FileErrorCode::readUnknown,
                                               "You don't have permission to view this folder.",
                                               Error::make(ErrorDomain::posix, EACCES, "Permission denied")));
    EXPECT_FALSE(window.folderAccessPanel->isHidden());
    EXPECT_TRUE(window.emptyLabel->isHidden());
    EXPECT_EQ(window.folderAccessTitle->text(), "Access to Downloads is blocked");
    EXPECT_EQ(window.folderAccessMessage->text(),
              "Choose this folder to allow access. If it stays blocked, check Tarnwell in Privacy & Security.");
    EXPECT_EQ(window.status->text(), "You don't have permission to view this folder.");
    ASSERT_TRUE(window.blockedFolder.has_value());
    EXPECT_EQ(window.blockedFolder->toLocalFile(), dir.path("Downloads"));
    EXPECT_LE(window.folderAccessPanel->width(), 420);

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
    EXPECT_EQ(window.folderAccessPanel->width(), 300 - 32);
    EXPECT_EQ(window.folderAccessPanel->x(), 16);
}

TEST(FolderAccess, ALinkToTheFolderIsTheSameFolder) {
    TestDir dir({"real/"});
    ASSERT_TRUE(QFile::link(dir.path("real"), dir.path("alias")));
    EXPECT_EQ(locationIdentity(dir.path("alias")), locationIdentity(dir.path("real")));
    EXPECT_EQ(locationIdentity(dir.path("missing/../real")), locationIdentity(dir.path("real")));
}

TEST(FolderAccess, ChoosingAnotherFolderIsTurnedDown) {
    TestDir dir({"Downloads/", "Other/"});
    Explorer window(QUrl::fromLocalFile(dir.path("Downloads")));
    QWidget area;
    window.configureFolderAccess(&area);
    window.showFolderReadError(Error::make(ErrorDomain::posix, EACCES, "Permission denied"));
    Dialogs::startScript();
    Dialogs::clearRecords();
    Dialogs::pushFilesAnswer({dir.path("Other")});
    window.requestFolderAccess();
    const auto records = Dialogs::records();
    Dialogs::stopScript();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].title, "Allow Downloads access");
    EXPECT_EQ(records[1].title, "Choose Downloads");
    EXPECT_EQ(records[1].text, "Select the folder that is blocked:\n" + dir.path("Downloads"));
    EXPECT_FALSE(window.folderAccessPanel->isHidden());
}

// Building the banner again must not pile up a second set of buttons (or leak the first).
TEST(FolderAccess, TheBannerIsBuiltOnce) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    const auto buttons = [&] { return window.folderAccessPanel->findChildren<QPushButton*>().size(); };
    ASSERT_EQ(buttons(), 3);
    QWidget* area = window.folderAccessPanel->parentWidget();
    window.configureFolderAccess(area);
    window.configureFolderAccess(area);
    EXPECT_EQ(buttons(), 3);
    EXPECT_EQ(window.folderAccessPanel->findChildren<QLayout*>(Qt::FindDirectChildrenOnly).size(), 1)
        << "no second layout hangs beside the first";
    EXPECT_EQ(window.folderAccessPanel->parentWidget(), area);
}

// The panel asks for consent: it says what to do, its button says what it grants, and it makes
// nothing (no new folder inside a folder the program may not even read).
TEST(FolderAccess, ThePanelAsksForTheBlockedFolderAndMakesNothing) {
    TestDir dir({"Downloads/"});
    Explorer window(QUrl::fromLocalFile(dir.path("Downloads")));
    window.showFolderReadError(Error::make(ErrorDomain::posix, EACCES, "Permission denied"));
    ASSERT_FALSE(Dialogs::isScripted());
    QString title, prompt, folder;
    QStringList messages;
    bool newFolderOffered = true;
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) return;
        title = panel->windowTitle();
        prompt = panel->labelText(QFileDialog::Accept);
        folder = panel->directory().absolutePath();
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisibleTo(panel)) messages.append(label->text());
        auto* newFolder = panel->findChild<QWidget*>(QStringLiteral("newFolderButton"));
        newFolderOffered = (newFolder && newFolder->isVisibleTo(panel)) || !panel->testOption(QFileDialog::ReadOnly);
        panel->reject();
    });
    window.requestFolderAccess();
    EXPECT_EQ(title, "Allow Downloads access");
    EXPECT_EQ(prompt, "Allow Access");
    EXPECT_EQ(folder, dir.path("Downloads"));
    EXPECT_TRUE(messages.contains("Select “Downloads” and click Allow Access.")) << messages.join(" | ").toStdString();
    EXPECT_FALSE(newFolderOffered);
    // Cancelled: the banner stays.
    EXPECT_FALSE(window.folderAccessPanel->isHidden());
}

// Icons by theme name show nothing on a desktop without that theme; the banner's buttons wear
// the program's own symbols.
TEST(FolderAccess, TheBannerButtonsWearTheProgramsSymbols) {
    TestDir dir;
    Explorer window(QUrl::fromLocalFile(dir.path()));
    QStringList shown;
    for (QPushButton* button : window.folderAccessPanel->findChildren<QPushButton*>())
        shown.append(button->text() + " [" + (isSymbolIcon(button->icon()) ? button->icon().name() : QString()) + "]");
    EXPECT_EQ(shown, (QStringList{"Allow folder access… [folder.badge.plus]", "Try again [arrow.clockwise]",
                                  "Privacy settings… []"}));
}

// "Privacy settings…" opens the desktop's privacy settings; where no program shows them the
// button is off and says why rather than doing nothing.
TEST(FolderAccess, ThePrivacyButtonOpensTheSettingsOrSaysWhyItCannot) {
    TestDir dir({"Downloads/", "bin/"});
    Explorer window(QUrl::fromLocalFile(dir.path("Downloads")));
    const Error refusal = Error::make(ErrorDomain::posix, EACCES, "Permission denied");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path("bin")));
    window.showFolderReadError(refusal);
    ASSERT_TRUE(window.folderPrivacyButton);
    EXPECT_FALSE(window.folderPrivacyButton->isEnabled());
    EXPECT_EQ(window.folderPrivacyButton->toolTip(), "No settings application with privacy settings is installed.");

    // A settings program that notes what it was asked to show.
    QFile program(dir.path("bin/gnome-control-center"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(QByteArray("#!/bin/sh\necho \"$@\" > '") + QFile::encodeName(dir.path("asked")) + "'\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    window.showFolderReadError(refusal);
    EXPECT_TRUE(window.folderPrivacyButton->isEnabled());
    EXPECT_TRUE(window.folderPrivacyButton->toolTip().isEmpty());
    window.folderPrivacyButton->click();
    qputenv("PATH", path);
    QFile asked(dir.path("asked"));
    for (int i = 0; i < 200 && !asked.exists(); ++i) QThread::msleep(10);
    ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
    EXPECT_EQ(asked.readAll().trimmed(), "privacy");
}
