#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/AppUpdates.h"
#include "chrome/ControlBuilders.h"
#include "chrome/FlatButton.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "media/AudioPreview.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "platform/Notifications.h"
#include "settings/Customization.h"

namespace {

// An updater that does what it is told and remembers when it last checked.
struct StandInUpdater : Updater {
    bool automatic = true;
    bool canCheck = true;
    std::optional<QDateTime> lastCheck;
    int checks = 0;
    void startUpdater() override {}
    void checkForUpdates() override { ++checks; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    bool canCheckForUpdates() const override { return canCheck; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }
    std::optional<QString> clearFeedURLFromUserDefaults() override { return std::nullopt; }
};

// A click on the box itself (the row is wider than its box and title).
void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

class CustomizationTest : public testing::Test {
protected:
    CustomizationTest() {
        usePrivateHome();
        Defaults::resetForTesting();
    }

    // A driver with a feed and a key (configured), or without (not configured).
    void make(bool configured) {
        const std::optional<QString> feed =
            configured ? std::optional<QString>("https://updates.example.org/feed.json") : std::nullopt;
        const std::optional<QString> key = configured ? std::optional<QString>(QByteArray(32, 'k').toBase64()) : std::nullopt;
        driver = std::make_unique<AppUpdates>(UpdateSettings{feed, key}, [this](UpdaterDelegate*) {
            auto made = std::make_unique<StandInUpdater>();
            updater = made.get();
            return made;
        });
        settings = std::make_unique<CustomizationWindow>(*driver);
    }

    StandInUpdater* updater = nullptr;
    std::unique_ptr<AppUpdates> driver;
    std::unique_ptr<CustomizationWindow> settings;
};

TEST_F(CustomizationTest, TheWaveformSwitchWritesTheSettingAndTellsThePlayerBars) {
    make(false);
    int posts = 0;
    QObject observer;
    Notifications::center().observe(AudioPreview::changed, &observer, [&](QObject*, const QVariantMap&) { ++posts; });
    settings->present();
    EXPECT_FALSE(settings->wave->isChecked());
    EXPECT_FALSE(Defaults::standard().contains(CustomizationWindow::waveformKey));

    click(settings->wave);
    EXPECT_EQ(Defaults::standard().boolValue(CustomizationWindow::waveformKey), true);
    EXPECT_EQ(posts, 1);
    click(settings->wave);
    EXPECT_EQ(Defaults::standard().boolValue(CustomizationWindow::waveformKey), false);
    EXPECT_EQ(posts, 2);

    // The box follows the stored setting at every showing.
    Defaults::standard().setBool(CustomizationWindow::waveformKey, true);
    settings->window()->close();
    settings->present();
    EXPECT_TRUE(settings->wave->isChecked());
}

// Without a feed the update switches are off and unchecked; "Release Notes" stays only where the build names
// a page for it (the product site or the feed's host), and else says why it is off.
TEST_F(CustomizationTest, WithoutAnUpdateFeedOnlyTheReleaseNotesOfANamedSiteStayAvailable) {
    make(true);
    settings->present();
    EXPECT_TRUE(settings->releaseNotes->isEnabled());
    EXPECT_TRUE(settings->releaseNotes->toolTip().isEmpty());

    make(false);
    settings->present();
    EXPECT_FALSE(settings->updates->isEnabled());
    EXPECT_FALSE(settings->updates->isChecked()) << "no daily check without a feed, whatever the setting says";
    EXPECT_FALSE(settings->check->isEnabled());
    const bool site = driver->releaseNotesURL().has_value();  // a build with a product site
    EXPECT_EQ(settings->releaseNotes->isEnabled(), site);
    EXPECT_EQ(settings->releaseNotes->toolTip(), site ? QString() : "This build names no site for release notes.");
    EXPECT_EQ(settings->lastCheck->text(), "No checks yet");
    EXPECT_EQ(settings->status->text(), driver->status);
    EXPECT_EQ(settings->window()->windowTitle(), "Tarnwell Settings");
    // The card says what a check does: Tarnwell never installs anything.
    QStringList texts;
    for (const QLabel* label : settings->window()->findChildren<QLabel*>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains("Check daily. Tarnwell only says when a newer version exists; it never downloads or "
                               "installs anything."))
        << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.join('\n').contains("You choose when to install"));
    EXPECT_EQ(settings->window()->width(), 540);
    EXPECT_EQ(settings->window()->minimumSize(), settings->window()->maximumSize()) << "not resizable";
}

TEST_F(CustomizationTest, TheUpdateControlsFollowTheDriver) {
    make(true);
    settings->present();
    ASSERT_TRUE(updater) << "showing the window starts the driver";
    EXPECT_TRUE(settings->updates->isEnabled());
    EXPECT_TRUE(settings->updates->isChecked());
    EXPECT_TRUE(settings->check->isEnabled());

    click(settings->updates);
    EXPECT_FALSE(updater->automatic);
    EXPECT_FALSE(settings->updates->isChecked());
    // A change made elsewhere shows through the driver's notification.
    driver->setAutomaticallyChecks(true);
    EXPECT_TRUE(settings->updates->isChecked());

    updater->canCheck = false;
    QTest::mouseClick(settings->check, Qt::LeftButton);
    EXPECT_EQ(updater->checks, 1);
    EXPECT_EQ(settings->status->text(), "Checking for updates\u2026");
    EXPECT_FALSE(settings->check->isEnabled());

    updater->canCheck = true;
    updater->lastCheck = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
    driver->updaterDidNotFindUpdate({});
    EXPECT_EQ(settings->status->text(), "You\u2019re up to date.");
    const QLocale locale;
    EXPECT_TRUE(settings->lastCheck->text().startsWith("Last checked: ")) << settings->lastCheck->text().toStdString();
    EXPECT_TRUE(settings->lastCheck->text().contains(locale.toString(QTime(14, 5), QLocale::ShortFormat)));
    EXPECT_TRUE(settings->lastCheck->text().contains("2026"));
}

TEST_F(CustomizationTest, EveryWindowsGearShowsTheOneSettingsWindow) {
    TestDir dir({"a/"});
    Dialogs::startScript();
    Explorer first(QUrl::fromLocalFile(dir.path())), second(QUrl::fromLocalFile(dir.path("a")));
    first.showCustomization();
    QWidget* shown = CustomizationWindow::shared().window();
    ASSERT_TRUE(shown && shown->isVisible());
    shown->close();
    second.showCustomization();
    EXPECT_EQ(CustomizationWindow::shared().window(), shown);
    EXPECT_TRUE(shown->isVisible());
    shown->close();
    Dialogs::stopScript();
}

// The gear hands the keyboard to the settings window; closed, the settings give it back to the
// list it came from, where Space and the arrows act again.
TEST_F(CustomizationTest, ClosedSettingsGiveTheListItsKeyboardFocusBack) {
    TestDir dir({"a.txt", "b.txt"});
    Dialogs::startScript();
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.focusFileList();
    ASSERT_TRUE(window.fileListFocused());
    FlatButton* gear = nullptr;
    for (FlatButton* button : window.findChildren<FlatButton*>())
        if (button->toolTip() == "Customize Tarnwell") gear = button;
    ASSERT_TRUE(gear);
    QTest::mouseClick(gear, Qt::LeftButton);
    QWidget* shown = CustomizationWindow::shared().window();
    ASSERT_TRUE(shown && shown->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    QTest::keyClick(shown, Qt::Key_Escape);
    ASSERT_FALSE(shown->isVisible());
    // The window manager makes the main window active again.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(window.fileListFocused()) << "focus: "
                                          << (window.focusWidget() ? window.focusWidget()->metaObject()->className() : "none");
    // Details, in the same row of buttons, leaves the keyboard with the list too.
    for (FlatButton* button : window.findChildren<FlatButton*>())
        if (button->title() == "Details") QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(window.fileListFocused()) << "after Details";
    Dialogs::stopScript();
}

}  // namespace
