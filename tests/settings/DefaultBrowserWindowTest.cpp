#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <memory>

#include "chrome/BusyIndicator.h"
#include "chrome/ControlBuilders.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "panels/PropertiesWindow.h"
#include "platform/Defaults.h"
#include "settings/DefaultBrowserSettings.h"
#include "settings/FakeDesktop.h"
#include "settings/SettingsLook.h"

namespace {

using namespace settingstest;

class DefaultBrowserWindowTest : public testing::Test {
protected:
    DefaultBrowserWindowTest() {
        usePrivateHome();
        Defaults::resetForTesting();
        settings = std::make_unique<DefaultBrowserSettings>(desktop.environment(), suite, tarnURL, tarnID);
    }

    QWidget* window() const { return settings->settingsController; }
    QString result() const { return settings->resultLabel->text(); }
    QColor resultColour() const { return settings->resultLabel->textColor(); }
    std::pair<bool, bool> buttons() const {
        return {settings->tarnButton->isEnabled(), settings->finderButton->isEnabled()};
    }

    // The filer opened folders before Tarnwell took the role.
    void recordFiler() {
        Defaults::suite(suite).setDictionary(DefaultBrowserSettings::systemViewerKey,
                                             {{"folderApplicationURL", filerURL.toString()}, {"folderIdentifier", filerID}});
    }

    const QString suite = QStringLiteral("test.browserWindow.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    FakeDesktop desktop;
    std::unique_ptr<DefaultBrowserSettings> settings;
};

TEST_F(DefaultBrowserWindowTest, TheWindowIsBuiltOnceAndShowsWhoOpensFolders) {
    EXPECT_FALSE(window());
    settings->refreshWindow();  // nothing to refresh before the window exists
    settings->presentSettingsWindow();
    QWidget* first = window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "File browser integration");
    EXPECT_GE(first->width(), 590);
    EXPECT_EQ(first->minimumWidth(), 590);
    EXPECT_EQ(settings->folderStatusLabel->text(), "Opening folders:  Filer");
    EXPECT_EQ(settings->viewerStatusLabel->text(), "Show in folder with:  Filer (system default)");
    EXPECT_EQ(buttons(), std::make_pair(true, false));
    first->close();
    settings->presentSettingsWindow();
    EXPECT_EQ(window(), first);

    EXPECT_EQ(settings->finderButton->text(), "Restore Filer");
    // Plain sentences about this desktop: its own "Show in Folder", and no approval that it never asks for.
    EXPECT_EQ(settings->subtitleLabel->text(),
              "Choose the app for opening folders. Show in Folder still shows items in Filer, from Tarnwell and from "
              "other apps.");
    EXPECT_EQ(settings->noteLabel->text(),
              "The choice is saved in your desktop's file associations. If it cannot be saved or does not hold, the "
              "current default stays unchanged. Apps that explicitly open Filer continue to use Filer. You can "
              "restore Filer here at any time.");

    struct Case {
        std::optional<QUrl> folder;
        Preference viewer;
        std::pair<bool, bool> enabled;  // Use Tarnwell, Restore ...
        QString restore;                // the second button's title
    };
    // With no record yet, the desktop's viewer is whatever opens folders when it is not us; a
    // third viewer for revealing makes neither state complete. The texts name the viewer as it
    // stands, by its role when the desktop shows no name for it.
    const QList<Case> cases = {
        {tarnURL, std::nullopt, {false, true}, "Restore the system file manager"},
        {tarnURL, QVariant(otherID), {true, true}, "Restore the system file manager"},
        {otherURL, std::nullopt, {true, false}, "Restore the system file manager"},
        {otherURL, QVariant(filerID), {true, true}, "Restore the system file manager"},
        {filerURL, QVariant(otherID), {true, true}, "Restore Filer"},
    };
    for (const Case& c : cases) {
        desktop.folderApplication = c.folder;
        desktop.fileViewer = c.viewer;
        settings->refreshWindow();
        EXPECT_EQ(buttons(), c.enabled) << settings->folderStatusLabel->text().toStdString() << " / "
                                        << settings->viewerStatusLabel->text().toStdString();
        EXPECT_EQ(settings->finderButton->text(), c.restore);
        EXPECT_TRUE(settings->noteLabel->text().endsWith("You can restore " + c.restore.mid(8) + " here at any time."));
    }
}

TEST_F(DefaultBrowserWindowTest, AChangeWaitsVisiblyAndReportsItsOutcome) {
    desktop.fileViewer = QVariant(otherID);  // a third viewer: the folder is not the desktop's default
    desktop.onSet = [this](const QUrl& url, std::function<void(std::optional<Error>)> done) {
        desktop.held.append([this, url, done] {
            desktop.folderApplication = url;
            done(std::nullopt);
        });
    };
    settings->presentSettingsWindow();
    EXPECT_EQ(buttons(), std::make_pair(true, true));
    QTest::mouseClick(settings->tarnButton, Qt::LeftButton);
    // Nothing on this desktop asks the user to confirm: the window says what happens meanwhile.
    EXPECT_EQ(result(), "Saving the choice in your desktop's file associations\u2026");
    EXPECT_EQ(resultColour(), SettingsLook::secondaryLabelColor);
    EXPECT_EQ(buttons(), std::make_pair(false, false));
    EXPECT_TRUE(settings->progressIndicator->isAnimating());

    // Escape closes the window; the change goes on and the window shows it pending again.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(window()->isVisible());
    settings->presentSettingsWindow();
    EXPECT_EQ(buttons(), std::make_pair(false, false));
    EXPECT_TRUE(settings->progressIndicator->isAnimating());

    ASSERT_EQ(desktop.held.size(), 1);
    desktop.held.takeFirst()();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->isChanging; }, 30000));
    QApplication::processEvents();
    EXPECT_EQ(result(), "Opening folders uses Tarnwell. Show in Folder uses Filer. Reopen other apps if they still "
                        "use an older setting.");
    EXPECT_EQ(resultColour(), SettingsLook::green);
    EXPECT_EQ(buttons(), std::make_pair(false, true));
    EXPECT_FALSE(settings->progressIndicator->isAnimating());
    EXPECT_EQ(settings->folderStatusLabel->text(), "Opening folders:  Tarnwell");

    // The result line stays through closing, reopening and the application coming back, which
    // shows what another program changed meanwhile.
    window()->close();
    settings->presentSettingsWindow();
    desktop.folderApplication = otherURL;
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(settings->folderStatusLabel->text(), "Opening folders:  other");
    EXPECT_EQ(resultColour(), SettingsLook::green);
    EXPECT_TRUE(result().startsWith("Opening folders uses Tarnwell."));
}

TEST_F(DefaultBrowserWindowTest, ARefusalReplacesTheWaitingTextInTheSameTurn) {
    desktop.installed.remove(tarnURL);
    settings->presentSettingsWindow();
    QTest::mouseClick(settings->tarnButton, Qt::LeftButton);
    // A build run from its folder: the user learns what is missing and how to install it.
    EXPECT_EQ(result(), "Tarnwell's desktop entry, " + tarnID +
                            ", is not installed where the desktop looks for applications, so the desktop cannot open "
                            "folders with Tarnwell. Install it with \u201Ccmake --install build\u201D in Tarnwell's "
                            "source folder, then try again. No settings were changed.");
    EXPECT_EQ(resultColour(), SettingsLook::red);
    EXPECT_FALSE(settings->isChanging);
}

TEST_F(DefaultBrowserWindowTest, ALongApplicationNameWrapsInsteadOfWideningTheWindow) {
    const QUrl longURL =
        QUrl::fromLocalFile("/apps/" + QStringLiteral("A Folder Application With A Remarkably Long Name ").repeated(4) + ".desktop");
    desktop.installed.insert(longURL, QStringLiteral("long.desktop"));
    desktop.folderApplication = longURL;
    recordFiler();
    settings->presentSettingsWindow();
    window()->resize(590, 400);
    QApplication::processEvents();
    EXPECT_EQ(window()->width(), 590);
    std::cerr << "label " << settings->folderStatusLabel->width() << "x" << settings->folderStatusLabel->height() << " text " << settings->folderStatusLabel->text().size() << " page " << settings->folderStatusLabel->parentWidget()->width() << "x" << settings->folderStatusLabel->parentWidget()->height() << "\n";
    EXPECT_GT(settings->folderStatusLabel->height(), 2 * settings->folderStatusLabel->fontMetrics().height() - 1);
    EXPECT_LE(settings->folderStatusLabel->width(), 590 - 52);
}

}  // namespace
