#include <gtest/gtest.h>
#include <QScreen>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <ctime>

#include "common/PaintCounter.h"
#include "common/TestDir.h"
#include "common/Waiting.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "navpane/PinResolution.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"

namespace {

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        usePrivateHome();
        Defaults::resetForTesting();
    }
};

TEST_F(WindowTest, OpensWithItsChrome) {
    TestDir dir({"a.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    // 1250 by 710 where the screen has room; on a smaller one (the test platform's screen is 800
    // by 600) the window fits inside it, with its edges and buttons in reach.
    const QSize room = QApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(window.size(), QSize(1250, 710).boundedTo(room).expandedTo(QSize(600, 320)));
    EXPECT_EQ(window.minimumSize(), QSize(600, 320));
    ASSERT_EQ(window.tabs.size(), 1);
    EXPECT_EQ(window.current(), QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(window.viewMode, 6);
    EXPECT_EQ(window.sortKey, "name");
    EXPECT_TRUE(window.ascending);
    EXPECT_FALSE(window.showHidden || window.compact || window.detailsVisible || window.previewVisible);
    EXPECT_EQ(window.searchScope, 0);

    const QStringList keys = window.actionButtons.keys();
    EXPECT_EQ(keys, (QStringList{"copy", "cut", "details", "new", "paste", "pin", "rename", "trash"}));
    struct Tip {
        QString key;
        QString toolTip;
    };
    const Tip tips[] = {{"new", "New folder · Ctrl+Shift+N"}, {"cut", "Cut · Ctrl+X"},
                        {"copy", "Copy · Ctrl+C"},            {"paste", "Paste · Ctrl+V"},
                        {"rename", "Rename · F2"},            {"trash", "Move to Trash · Delete"},
                        {"details", "Show / hide details pane"}};
    for (const Tip& tip : tips)
        EXPECT_EQ(window.actionButtons[tip.key]->toolTip(), tip.toolTip) << tip.key.toStdString();
    EXPECT_EQ(window.actionButtons["new"]->title(), "New  ⌄");
    EXPECT_EQ(window.backButton->toolTip(), "Back · Alt+Left");
    EXPECT_EQ(window.forwardButton->toolTip(), "Forward · Alt+Right");
    EXPECT_EQ(window.upButton->toolTip(), "Up one level · Alt+Up");
    EXPECT_EQ(window.search->placeholderText().isEmpty(), false);
    EXPECT_EQ(window.address->placeholderText(), "Enter a folder path · Ctrl+L");
    EXPECT_TRUE(window.address->isHidden());
    EXPECT_TRUE(window.phoneSendButton->isHidden());
    EXPECT_EQ(window.phoneSaveButton->title(), "Copy to Computer");
    EXPECT_EQ(window.emptyLabel->text(), "This folder is empty");
}

TEST_F(WindowTest, StartFolderFallsBackToHome) {
    TestDir dir({"file.txt", "kept/"});
    const QUrl home = fm.homeDirectoryForCurrentUser();
    struct Case {
        std::optional<QUrl> given;
        std::optional<QString> lastFolder;
        QUrl expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, home},
        {std::nullopt, dir.path("kept"), QUrl::fromLocalFile(dir.path("kept"))},
        {std::nullopt, dir.path("deleted"), home},
        {QUrl::fromLocalFile(dir.path()), dir.path("kept"), QUrl::fromLocalFile(dir.path())},
        {QUrl::fromLocalFile(dir.path("missing")), dir.path("kept"), home},
        {QUrl::fromLocalFile(dir.path("file.txt")), std::nullopt, home},
        {QUrl("android://phone/65537/1/DCIM"), std::nullopt, home},
    };
    for (const Case& c : cases) {
        if (c.lastFolder) Defaults::standard().setString("lastFolder", *c.lastFolder);
        else Defaults::standard().remove("lastFolder");
        Explorer window(c.given);
        EXPECT_EQ(window.current(), c.expected) << (c.given ? c.given->toString().toStdString() : "none");
        EXPECT_EQ(window.tabs.first().history.size(), 1);
    }
}

TEST_F(WindowTest, CommandsFollowTheBusyState) {
    TestDir dir({"a.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.updateActionState();
    EXPECT_FALSE(window.actionButtons["cut"]->isEnabled());
    EXPECT_FALSE(window.actionButtons["copy"]->isEnabled());
    EXPECT_FALSE(window.actionButtons["trash"]->isEnabled());
    EXPECT_FALSE(window.actionButtons["rename"]->isEnabled());
    EXPECT_TRUE(window.actionButtons["new"]->isEnabled());

    // Two overlapping operations: the window stays busy until both have ended.
    window.beginBusy();
    window.beginBusy();
    EXPECT_FALSE(window.actionButtons["new"]->isEnabled());
    EXPECT_FALSE(window.actionButtons["paste"]->isEnabled());
    window.endBusy();
    EXPECT_TRUE(window.busy());
    EXPECT_FALSE(window.actionButtons["new"]->isEnabled());
    window.endBusy();
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(window.actionButtons["new"]->isEnabled());
}

TEST_F(WindowTest, DatesUseTheFixedFormat) {
    const QDateTime date(QDate(2024, 3, 7), QTime(21, 5));
    EXPECT_EQ(Explorer::formatDate(date), "3/7/2024 9:05 PM");

    // In the system's zone, across a change to summer time, a zone half an hour off the hour,
    // midnight and noon, and before 1970. Zones written as rules need no zone files.
    struct Case {
        const char* zone;
        qint64 seconds;
        const char* shown;
    };
    const Case cases[] = {
        {"EST5EDT,M3.2.0,M11.1.0", 1710053999, "3/10/2024 1:59 AM"},  // the last second of winter time
        {"EST5EDT,M3.2.0,M11.1.0", 1710054000, "3/10/2024 3:00 AM"},
        {"IST-5:30", 0, "1/1/1970 5:30 AM"},
        {"UTC0", 1709769900, "3/7/2024 12:05 AM"},
        {"UTC0", 1709814600, "3/7/2024 12:30 PM"},
        {"UTC0", -31536000, "1/1/1969 12:00 AM"},
        {"UTC0", QDateTime(QDate(999, 1, 2), QTime(3, 4), Qt::UTC).toSecsSinceEpoch(), "1/2/0999 3:04 AM"},
    };
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    for (const Case& c : cases) {
        qputenv("TZ", c.zone);
        ::tzset();
        EXPECT_EQ(Explorer::formatDate(QDateTime::fromSecsSinceEpoch(c.seconds, Qt::UTC)), c.shown)
            << c.zone << " " << c.seconds;
    }
    if (hadZone) qputenv("TZ", zoneBefore);
    else qunsetenv("TZ");
    ::tzset();
}

}  // namespace

namespace {

TEST_F(WindowTest, HoverFollowsThePointerOnlyInTheKeyWindow) {
    TestDir dir({"a.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.show();
    FlatButton* newButton = window.actionButtons["new"];
    const QPoint overNew = newButton->mapTo(&window, newButton->rect().center());

    // A window in the background shows no hover.
    QApplication::setActiveWindow(nullptr);
    window.updatePointer(overNew);
    EXPECT_FALSE(newButton->hovering());
    EXPECT_FALSE(window.lastPointerPoint.has_value());

    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(window.isActiveWindow());
    window.updatePointer(overNew);
    EXPECT_TRUE(newButton->hovering());
    EXPECT_FALSE(window.actionButtons["cut"]->hovering());

    // A disabled button under the pointer never shows hover.
    window.beginBusy();
    window.updatePointer(overNew);
    EXPECT_FALSE(newButton->hovering());
    window.endBusy();

    window.updatePointer(std::nullopt);
    EXPECT_FALSE(newButton->hovering());
}

TEST_F(WindowTest, WhileACommandWorksTheWindowDrawsAtMostThirtyFramesASecond) {
    TestDir dir({"a.txt", "b.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    spin(300);
    PaintCounter paints;
    QWidget* rows = window.table->viewport();
    rows->installEventFilter(&paints);

    // Idle, a frame asked for is drawn at the next turns of the loop, each time.
    for (int i = 0; i < 5; ++i) {
        paints.paints = 0;
        rows->update();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_GE(paints.paints, 1) << "frame " << i;
    }

    // Busy, a frame asked for at every turn: at most one per 33 ms of the time it took.
    window.beginBusy();
    paints.paints = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) {
        rows->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    EXPECT_GE(paints.paints, 1);
    EXPECT_LE(paints.paints, clock.elapsed() / 33 + 2);

    // A frame held back when the command ends still comes.
    paints.paints = 0;
    rows->update();
    QCoreApplication::processEvents();
    window.endBusy();
    EXPECT_TRUE(waitUntil([&] { return paints.paints > 0; }));
}

TEST_F(WindowTest, HoverRefreshesCoalesce) {
    TestDir dir;
    auto window = std::make_unique<Explorer>(QUrl::fromLocalFile(dir.path()));
    // The pane's pins and volumes are read off the main thread, and their answers refresh the
    // hover themselves: they are let in first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->volumesReading && !PinResolution::awaiting(); }, 5000));
    QCoreApplication::processEvents();
    for (int i = 0; i < 10; ++i) window->scheduleHoverRefresh();
    EXPECT_TRUE(window->hoverRefreshQueued);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->hoverRefreshQueued);

    // A window closed while a refresh is pending: the refresh does nothing.
    window->scheduleHoverRefresh();
    window.reset();
    QCoreApplication::processEvents();
}

}  // namespace
