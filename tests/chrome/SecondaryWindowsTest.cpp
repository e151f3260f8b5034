// The secondary windows (properties, storage, settings, the shortcut guide, the default-browser
// window, the preview panel): each opens inside a screen smaller than itself with its title band
// and close button in reach, and each closes from the keyboard as a dialog does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <memory>

#include "app/KeyPresses.h"
#include "chrome/ControlBuilders.h"
#include "chrome/FlatButton.h"
#include "common/TestDir.h"
#include "explorer/ExplorerFixture.h"
#include "panels/PreviewPanel.h"
#include "panels/PropertiesWindow.h"
#include "panels/StorageOverview.h"
#include "settings/Customization.h"
#include "settings/DefaultBrowserSettings.h"
#include "settings/FakeDesktop.h"

namespace {

// Opens each secondary window as its command does, from one main window.
struct SecondaryWindows {
    // Members are destroyed in reverse order, so the controllers below go before the main window
    // that two of them were given and before the fake desktop whose environment the third uses.
    // Keep the fixture first.
    ExplorerFixture f{{"a.txt"}};
    settingstest::FakeDesktop desktop;
    std::unique_ptr<PropertiesWindowController> properties;
    std::unique_ptr<StorageOverviewController> storage;
    std::unique_ptr<DefaultBrowserSettings> browser;

    // One row of the table. `open` shows the window and returns it. `last` may be called only
    // after `open`, since it reads from what `open` created.
    struct Kind {
        const char* name;
        QSize usual;  // its size where the screen has room; empty: as its content asks
        std::function<QWidget*(SecondaryWindows&)> open;
        // The last view of a page that scrolls, which must stay within reach; none for the others.
        std::function<QWidget*(SecondaryWindows&)> last = {};
    };

    // The table is built once and shared by every instance. That is why its functions capture
    // nothing and receive the SecondaryWindows to work on as an argument: a captured object would
    // be gone by the time a second test used the table.
    static const QList<Kind>& kinds() {
        static const QList<Kind> all = {
            {"Properties", {550, 680},
             [](SecondaryWindows& w) {
                 // Each opening makes a new controller, and the assignment destroys the one from
                 // the opening before. A window pointer kept from an earlier opening must not be
                 // used after this.
                 w.properties = std::make_unique<PropertiesWindowController>(
                     QList<QUrl>{QUrl::fromLocalFile(w.f.dir.path("a.txt"))}, w.f.window.get());
                 w.properties->showWindow();
                 return static_cast<QWidget*>(w.properties->window());
             }},
            {"Storage", {610, 548},
             [](SecondaryWindows& w) {
                 w.storage = std::make_unique<StorageOverviewController>(w.f.window.get());
                 // The reader is replaced before the window shows, so its content does not depend
                 // on the drives of the machine that runs the test.
                 w.storage->reader = [] { return QList<StorageVolume>(); };
                 w.storage->showWindow();
                 return w.storage->window();
             }},
            {"Settings", {},
             [](SecondaryWindows&) {
                 // One shared window serves the whole process, so repeated openings present the
                 // same object again instead of making a new one.
                 CustomizationWindow::shared().present();
                 return CustomizationWindow::shared().window();
             },
             [](SecondaryWindows&) -> QWidget* { return CustomizationWindow::shared().lastCheck; }},
            {"Keyboard shortcuts", {650, 600},
             [](SecondaryWindows& w) {
                 w.f.window->showShortcutGuide();
                 return w.f.window->shortcutsWindow.data();
             }},
            {"File browser integration", {590, 400},
             [](SecondaryWindows& w) {
                 // Made at the first opening and kept for the later ones. Its environment comes
                 // from the fake desktop, so the test asks nothing of the real desktop's default
                 // browser.
                 if (!w.browser)
                     w.browser = std::make_unique<DefaultBrowserSettings>(
                         w.desktop.environment(), QStringLiteral("test.secondaryWindows"), settingstest::tarnURL,
                         settingstest::tarnID);
                 w.browser->presentSettingsWindow();
                 return w.browser->settingsController.data();
             },
             [](SecondaryWindows& w) -> QWidget* { return w.browser->noteLabel.data(); }},
            {"Preview", {760, 580},
             [](SecondaryWindows& w) {
                 PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
                 panel->makeKeyAndOrderFront(w.f.window.get());
                 return static_cast<QWidget*>(panel);
             }},
        };
        return all;
    }
};

// Finds the close button by its tooltip. findChildren also descends into child windows, so the
// window() comparison leaves out a button that belongs to another window parented to this one.
// Returns null when there is none.
FlatButton* closeButton(QWidget* window) {
    for (FlatButton* button : window->findChildren<FlatButton*>())
        if (button->toolTip() == "Close" && button->window() == window) return button;
    return nullptr;
}

// Run by EachOpensInsideTheScreen on a screen of its own: `SCREEN_USUAL` says whether it is large.
TEST(SecondaryWindowsOnTheScreen, DISABLED_OpenInsideIt) {
    // Global coordinates of the screen, the same system as frameGeometry and mapToGlobal below, so
    // the rectangles can be compared directly.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The DISABLED_ prefix keeps this out of an ordinary run, but a run by hand with disabled
    // tests enabled would still reach it. Without the variable it stops here, before a window
    // opens.
    ASSERT_TRUE(qEnvironmentVariableIsSet("SCREEN_SIZE")) << "run only by EachOpensInsideTheScreen";
    // Proves that the platform took the configured screen. On the default screen the checks below
    // could pass without having tried the small sizes.
    ASSERT_EQ(QString("%1x%2").arg(room.width()).arg(room.height()), qEnvironmentVariable("SCREEN_SIZE"));
    SecondaryWindows windows;
    ASSERT_TRUE(windows.f.showOnScreen());
    for (const SecondaryWindows::Kind& kind : SecondaryWindows::kinds()) {
        SCOPED_TRACE(kind.name);
        QWidget* window = kind.open(windows);
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(room.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "×" << frame.height();
        // Fitting now is not enough: a minimum size above the screen's would keep the window from
        // being made small enough later.
        EXPECT_LE(window->minimumWidth(), room.width());
        EXPECT_LE(window->minimumHeight(), room.height());
        // The usual size is cut in each direction separately. For 650 × 600 a screen of 720 × 450
        // gives 650 × 450, and one of 600 × 320 gives 600 × 320. A row with the default QSize
        // counts as empty and skips this check.
        if (!kind.usual.isEmpty()) EXPECT_EQ(window->size(), kind.usual.boundedTo(room.size()));
        FlatButton* close = closeButton(window);
        ASSERT_TRUE(close);
        EXPECT_TRUE(room.contains(QRect(close->mapToGlobal(QPoint()), close->size()))) << "the close button in reach";
        // A page lower than the screen scrolls: its last line can be brought into sight.
        if (QWidget* last = kind.last ? kind.last(windows) : nullptr) {
            // Climbs from the last view's parent to the nearest scroll area. It ends with null if
            // the page has none, which fails the assertion after the loop.
            QScrollArea* scroll = nullptr;
            for (QWidget* above = last->parentWidget(); above && !scroll; above = above->parentWidget())
                scroll = qobject_cast<QScrollArea*>(above);
            ASSERT_TRUE(scroll) << "the page lies in a scroll area";
            // With margins of zero it scrolls no further than needed to show the view, so the
            // check below has no slack.
            scroll->ensureWidgetVisible(last, 0, 0);
            // Both rectangles are mapped into the window's coordinates. The view must lie wholly
            // inside the viewport, so one that is cut off by a single pixel fails.
            const QRect shown(last->mapTo(window, QPoint()), last->size());
            EXPECT_TRUE(QRect(scroll->viewport()->mapTo(window, QPoint()), scroll->viewport()->size()).contains(shown))
                << shown.y() << "+" << shown.height() << " in a page shown " << scroll->viewport()->height() << " high";
        }
        window->close();
    }
}

// A screen's size is fixed when the application starts, so this test runs its own executable
// again, once per size. The largest screen has room for every usual size in the table, while 600 ×
// 320 is too small for all but the width of one window, so both the usual and the reduced sizes
// are covered.
TEST(SecondaryWindows, EachOpensInsideTheScreen) {
    TestDir dir;
    const QList<QSize> screens = {{1440, 900}, {720, 450}, {600, 320}};
    // All children are started before the first is waited for, so they run side by side. The
    // vector is declared after the folder, so the children are gone before their configuration
    // files are removed.
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QSize& screen : screens) {
        const QString name = QString("%1x%2").arg(screen.width()).arg(screen.height());
        QFile config(dir.path(name + ".json"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // Equal logical and base DPI with a pixel ratio of 1 leave the screen unscaled, so the
        // width and height written here are the ones the child reads back.
        config.write(QString(R"({"screens": [{"name": "%1", "x": 0, "y": 0, "width": %2, "height": %3,)"
                             R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(name)
                         .arg(screen.width())
                         .arg(screen.height())
                         .toUtf8());
        config.close();
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SCREEN_SIZE", name);
        child->setProcessEnvironment(environment);
        // Error output joins standard output, so a failing child's Qt warnings appear in the
        // message printed below.
        child->setProcessChannelMode(QProcess::MergedChannels);
        // The offscreen platform's screen is 800 × 600 unless its configuration names another.
        child->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=SecondaryWindowsOnTheScreen.DISABLED_OpenInsideIt",
                      "-platform", "offscreen:configfile=" + config.fileName()});
        children.push_back(std::move(child));
    }
    for (size_t i = 0; i < children.size(); ++i) {
        QProcess& child = *children[i];
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << screens[int(i)].width() << "×" << screens[int(i)].height() << "\n"
                                       << output.constData();
        // An exit code of 0 is also what a run gives when its filter matches no test. This line
        // shows that the one test did run, for example after it has been renamed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    }
}

// Escape, Ctrl+W and Meta+W close every secondary window, whichever view has the keyboard;
// other keys leave it open.
TEST(SecondaryWindows, EscapeAndCtrlWCloseEach) {
    SecondaryWindows windows;
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    };
    // The rows that must not close a window differ from a closing one by a modifier, so a handler
    // that looks at the key alone, or that accepts additional modifiers, fails here.
    const Key keys[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, true},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true},
        {"Meta+W", Qt::Key_W, Qt::MetaModifier, true},
        {"W", Qt::Key_W, Qt::NoModifier, false},
        {"Ctrl+Shift+W", Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"Alt+W", Qt::Key_W, Qt::AltModifier, false},
        {"Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, false},
    };
    for (const SecondaryWindows::Kind& kind : SecondaryWindows::kinds()) {
        for (const Key& key : keys) {
            SCOPED_TRACE(std::string(kind.name) + ", " + key.name);
            // Opened again for every key, as the round before has closed it.
            QWidget* window = kind.open(windows);
            ASSERT_TRUE(window);
            ASSERT_TRUE(activate(window));
            pressKey(window, key.key, key.modifiers);
            EXPECT_EQ(window->isVisible(), !key.closes);
            // Closes what a key such as plain W left open, so the next round starts with a fresh
            // opening.
            window->close();
        }
    }
}

}  // namespace
