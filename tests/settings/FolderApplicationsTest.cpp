/*
 * Moves the desktop's folder default from one application to another and back through
 * DefaultBrowserSettings, using the real GIO store instead of a fake desktop. Two desktop entries
 * are written where GIO looks, and each move is checked in mimeapps.list as well as in the status
 * the settings report. The steps build on each other: GIO must know the entries before a default
 * can be set, and the filer must hold the role first so that there is something to restore.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>

#include <glib.h>

#include "common/QtPrinters.h"
#include "platform/Defaults.h"
#include "platform/FolderApplications.h"
#include "settings/DefaultBrowserSettings.h"

namespace {

// GIO fixes its data and config folders at its first use in the process (the private ones the
// test program starts with), so the entries go where GIO itself looks.
QString writeEntry(const QString& id, const QString& name) {
    const QString folder = QString::fromUtf8(g_get_user_data_dir()) + QStringLiteral("/applications");
    QDir().mkpath(folder);
    QFile file(folder + u'/' + id);
    // A non-fatal check, because ASSERT_TRUE can only be used in functions that return void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The MimeType line makes the entry a candidate for folders. arg() fills only the numbered
    // marker, so %U reaches the file as it stands.
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/bin/true %U\nMimeType=inode/directory;\n")
                   .arg(name)
                   .toUtf8());
    return file.fileName();
}

// Reads the file afresh at each call, so a check sees the latest write. A file that cannot be
// opened gives empty text, which fails the contains checks below.
QString mimeapps() {
    QFile file(QString::fromUtf8(g_get_user_config_dir()) + QStringLiteral("/mimeapps.list"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(FolderApplications, TheDesktopsFolderDefaultChangesHandsAndComesBack) {
    const QString filer = writeEntry(QStringLiteral("test-filer.desktop"), QStringLiteral("Test Filer"));
    const QString ours = writeEntry(QStringLiteral("local.merrit.tarnwell.desktop"), QStringLiteral("Tarnwell"));
    // GIO learns of new entries from its folder watch, which the event loop delivers.
    ASSERT_TRUE(QTest::qWaitFor([] { return FolderApplications::installedEntry("test-filer.desktop").has_value(); }, 5000));
    const QUrl filerEntry = QUrl::fromLocalFile(filer), ourEntry = QUrl::fromLocalFile(ours);
    EXPECT_EQ(FolderApplications::identifier(filerEntry), "test-filer.desktop");
    EXPECT_EQ(FolderApplications::displayName(filerEntry), "Test Filer");
    EXPECT_FALSE(FolderApplications::identifier(QUrl::fromLocalFile("/nowhere/x.desktop")).has_value());
    // The optional carries an error, so no value means success.
    ASSERT_FALSE(FolderApplications::setDefaultApplication(filerEntry).has_value());
    ASSERT_EQ(FolderApplications::defaultApplication(), filerEntry);

    // A new suite name for each run keeps records saved by an earlier run out of this one.
    const QString suite = QStringLiteral("test.folderApplications.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    DefaultBrowserSettings settings(DefaultBrowserSettings::Environment::system(), suite, ourEntry,
                                    QStringLiteral("local.merrit.tarnwell.desktop"),
                                    [] { return FolderApplications::applications(); });
    // Stays empty until the callback runs, so the wait below ends on success and failure alike.
    std::optional<DefaultBrowserSettings::ChangeResult> made;
    settings.makeTarnwellDefault([&](const DefaultBrowserSettings::ChangeResult& result) { made = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.has_value(); }, 5000));
    // The streamed message is evaluated only when the assertion fails, so a missing error is not
    // dereferenced after a success.
    ASSERT_TRUE(made->succeeded()) << made->error->message.toStdString();
    EXPECT_TRUE(mimeapps().contains("inode/directory=local.merrit.tarnwell.desktop")) << mimeapps().toStdString();
    EXPECT_EQ(settings.status().folderApplicationName(), "Tarnwell");
    // The desktop's own viewer goes by the name its entry gives it.
    EXPECT_EQ(settings.status().fileViewerName(), "Test Filer (system default)");

    std::optional<DefaultBrowserSettings::ChangeResult> restored;
    // No target is passed: the filer has to be found again from what was the default before the
    // change.
    settings.restoreFinderDefault([&](const DefaultBrowserSettings::ChangeResult& result) { restored = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored.has_value(); }, 5000));
    ASSERT_TRUE(restored->succeeded()) << restored->error->message.toStdString();
    EXPECT_TRUE(mimeapps().contains("inode/directory=test-filer.desktop")) << mimeapps().toStdString();
    EXPECT_TRUE(restored->status->isFinderDefault());
    EXPECT_EQ(restored->status->folderApplicationName(), "Test Filer");
}

}  // namespace
