#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QSizeGrip>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "chrome/BusyIndicator.h"
#include "chrome/FlatButton.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "fileops/ListedWindow.h"
#include "panels/PropertiesWindow.h"
#include "panels/ScannerSeams.h"
#include "platform/Dialogs.h"

namespace {

// A desktop application made the default for plain text before anything asks GIO.
struct TextApplication : ::testing::Environment {
    void SetUp() override {
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        QDir().mkpath(applications);
        QFile entry(applications + "/tarnwell-test-reader.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Reader\nExec=/bin/true %F\nMimeType=text/plain;\n");
        entry.close();
        QFile defaults(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list");
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\ntext/plain=tarnwell-test-reader.desktop\n");
    }
};

const auto* textApplication = ::testing::AddGlobalTestEnvironment(new TextApplication);

const QStringList startingTexts = {"Reading…", "Calculating…", "Counting…"};

// One properties window, opened the way the explorer window opens it, with its closes counted.
struct Opened {
    std::unique_ptr<PropertiesWindowController> controller;
    int closes = 0;

    explicit Opened(const QList<QUrl>& urls) : controller(std::make_unique<PropertiesWindowController>(urls)) {
        controller->onClose = [this](PropertiesWindowController*) { ++closes; };
    }
    QString field(const QString& key) const { return controller->fields.value(key)->text(); }
    QString status() const { return controller->scanStatus->text(); }
    bool finished() const {
        return QTest::qWaitFor([this] { return controller->progress->isHidden(); }, 10000);
    }
    bool factsShown() const {
        return QTest::qWaitFor([this] { return field("type") != "Reading…"; }, 10000);
    }
    QString title() const { return controller->window()->windowTitle(); }
    bool detailsShown() const { return !controller->detailsScroll->isHidden() && controller->generalScroll->isHidden(); }
};

QUrl url(const TestDir& dir, const QString& relative) { return QUrl::fromLocalFile(dir.path(relative)); }

TEST(PropertiesWindow, OneFolderIsFilledAndMeasured) {
    TestDir dir({"top/a.txt", "top/sub/b.txt"});
    Opened opened({url(dir, "top")});
    EXPECT_EQ(opened.title(), "top Properties");
    EXPECT_EQ(opened.field("path"), dir.path("top"));
    ASSERT_TRUE(opened.finished());

    EXPECT_EQ(opened.field("type"), "Folder");
    EXPECT_EQ(opened.field("opens"), "Not applicable to folders");
    EXPECT_EQ(opened.field("location"), dir.path());
    EXPECT_EQ(opened.field("size"), "22 bytes");
    EXPECT_EQ(opened.field("contains"), "2 files, 1 subfolder");
    EXPECT_EQ(opened.field("target"), "Not a symbolic link");
    EXPECT_EQ(opened.field("access"), "Read and write");
    EXPECT_EQ(opened.status(), "Properties are read-only");
    EXPECT_EQ(opened.controller->fields.size(), 16);
    for (auto field = opened.controller->fields.cbegin(); field != opened.controller->fields.cend(); ++field) {
        EXPECT_FALSE(startingTexts.contains(field.value()->text())) << field.key().toStdString();
        EXPECT_EQ(field.value()->toolTip().isEmpty(), field.key() == "path") << field.key().toStdString();
    }
}

TEST(PropertiesWindow, SingleFilesSayWhatOpensThem) {
    TestDir dir({"notes.txt"});
    QFile binary(dir.path("blob.bin"));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    binary.write(QByteArray("\x00\x01\x02\xff\xfe", 5));
    binary.close();

    Opened text({url(dir, "notes.txt")});
    ASSERT_TRUE(text.finished());
    EXPECT_EQ(text.field("opens"), "Reader");
    EXPECT_EQ(text.field("contains"), "1 file, 0 subfolders");
    EXPECT_EQ(text.field("size"), "9 bytes");

    Opened blob({url(dir, "blob.bin")});
    ASSERT_TRUE(blob.factsShown());
    EXPECT_EQ(blob.field("opens"), "No default application");

    // Asking what opens a pipe must not wait for a writer.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.path("pipe")).constData(), 0644), 0);
    Opened pipe({url(dir, "pipe")});
    ASSERT_TRUE(pipe.finished());
    EXPECT_EQ(pipe.field("contains"), "1 file, 0 subfolders");
}

TEST(PropertiesWindow, ManyItemsShareWhatTheyHaveInCommon) {
    TestDir dir({"a.txt", "b.png", "c.txt", "sub/"});
    Opened two({url(dir, "a.txt"), url(dir, "b.png")});
    EXPECT_EQ(two.title(), "2 Items Properties");
    EXPECT_EQ(two.field("path"), dir.path("a.txt") + "\n" + dir.path("b.png"));
    ASSERT_TRUE(two.finished());
    EXPECT_EQ(two.field("type"), "Multiple values");
    EXPECT_EQ(two.field("location"), dir.path());
    EXPECT_EQ(two.field("opens"), "Multiple file types");
    EXPECT_EQ(two.field("contains"), "2 files, 0 subfolders");

    Opened sameKind({url(dir, "a.txt"), url(dir, "c.txt")});
    ASSERT_TRUE(sameKind.factsShown());
    EXPECT_NE(sameKind.field("type"), "Multiple values");
    EXPECT_EQ(sameKind.field("opens"), "Multiple file types");

    Opened mixed({url(dir, "a.txt"), url(dir, "sub")});
    ASSERT_TRUE(mixed.factsShown());
    EXPECT_EQ(mixed.field("opens"), "Multiple file types");
}

TEST(PropertiesWindow, TitlesForTheRootDuplicatesAndNothing) {
    TestDir dir({"a.txt"});
    struct Case {
        QList<QUrl> urls;
        const char* title;
        QString paths;
    };
    const Case cases[] = {
        {{QUrl::fromLocalFile("/")}, "File System Properties", "/"},
        {{url(dir, "a.txt"), QUrl::fromLocalFile(dir.path() + "/./a.txt"), QUrl::fromLocalFile(dir.path() + "/x/../a.txt")},
         "a.txt Properties", dir.path("a.txt")},
        {{}, "0 Items Properties", ""},
    };
    for (const Case& c : cases) {
        Opened opened(c.urls);
        EXPECT_EQ(opened.title(), c.title);
        EXPECT_EQ(opened.field("path"), c.paths);
        opened.controller->close();
    }
}

TEST(PropertiesWindow, ALinkShowsItsStoredTarget) {
    TestDir dir({"real/"});
    ASSERT_EQ(symlink("real", QFile::encodeName(dir.path("link")).constData()), 0);
    Opened opened({url(dir, "link")});
    ASSERT_TRUE(opened.finished());
    EXPECT_EQ(opened.field("type"), "Symbolic link");
    EXPECT_EQ(opened.field("attributes"), "Symbolic link");
    EXPECT_EQ(opened.field("target"), "real");
    EXPECT_EQ(opened.field("contains"), "1 file, 0 subfolders");
}

TEST(PropertiesWindow, AnUnreadableSubfolderMakesThePartialSizeClear) {
    TestDir dir({"top/a.txt", "top/locked/hidden.txt"});
    ScannerSeams seams;
    seams.refuse("locked");
    Opened opened({url(dir, "top")});
    ASSERT_TRUE(opened.finished());
    EXPECT_EQ(opened.field("size"), "At least 9 bytes");
    EXPECT_TRUE(opened.field("allocated").startsWith("At least "));
    EXPECT_EQ(opened.status(), "Partial size · 1 item could not be read");
}

TEST(PropertiesWindow, TabKeysEscapeAndReturn) {
    TestDir dir({"a.txt"});
    Opened opened({url(dir, "a.txt")});
    PropertiesWindow* window = opened.controller->window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWidget* focus = opened.controller->fields.value("type");
    focus->setFocus();

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool details;
    };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, true},
        {Qt::Key_Tab, Qt::ControlModifier, false},  // wraps
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_1, Qt::ControlModifier, false},
        {Qt::Key_2, Qt::MetaModifier, true},
        {Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, true},  // not ours
        {Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier, true},  // not ours
        {Qt::Key_1, Qt::NoModifier, true},
        {Qt::Key_Tab, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(opened.detailsShown(), c.details) << "key " << c.key << " modifiers " << c.modifiers;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_FALSE(opened.detailsShown());
    EXPECT_EQ(QApplication::focusWidget(), opened.controller->tabs) << "the switch takes the keyboard";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(opened.closes, 1);
    EXPECT_FALSE(window->isVisible());

    Opened second({url(dir, "a.txt")});
    second.controller->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.controller->window()));
    QTest::keyClick(second.controller->window(), Qt::Key_Return);
    EXPECT_EQ(second.closes, 1);
    EXPECT_FALSE(second.controller->window()->isVisible());
}

// The window has no system frame: its corner grip resizes it (down to its minimum, not below)
// and its title band minimizes it.
TEST(PropertiesWindow, TheGripResizesAndTheBandMinimizes) {
    TestDir dir({"a.txt"});
    Opened opened({url(dir, "a.txt")});
    PropertiesWindow* window = opened.controller->window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Within the offscreen screen, so the grip may grow it.
    window->setGeometry(20, 20, 520, 500);
    auto* grip = window->findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    ASSERT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->mapTo(window, QPoint(grip->width(), grip->height())), QPoint(window->width(), window->height()) - QPoint(3, 3))
        << "in the bottom-right corner";

    const auto drag = [grip](QPoint by) {
        const QPoint start = grip->rect().center();
        QTest::mousePress(grip, Qt::LeftButton, {}, start);
        QTest::mouseMove(grip, start + by);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, start + by);
    };
    drag({40, 30});
    EXPECT_EQ(window->size(), QSize(560, 530));
    drag({-400, -400});
    EXPECT_EQ(window->size(), QSize(490, 480));

    FlatButton* minimize = nullptr;
    for (FlatButton* candidate : window->findChildren<FlatButton*>())
        if (candidate->toolTip() == "Minimize") minimize = candidate;
    ASSERT_NE(minimize, nullptr);
    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([window] { return window->isMinimized(); }, 30000));
    EXPECT_EQ(opened.closes, 0);
}

TEST(PropertiesWindow, ClosingStopsTheScanAndFreezesTheWindow) {
    TestDir dir({"top/a.txt", "top/b.txt", "top/c.txt", "top/slow/inner/x.txt", "top/slow/y.txt"});
    ScannerSeams seams;
    seams.reportEveryItem();
    seams.hold("slow");
    Opened opened({url(dir, "top")});
    ASSERT_TRUE(seams.waitUntilHeld());
    ASSERT_TRUE(opened.factsShown());
    // The totals so far have come in while the scan waits at the slow folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.status().startsWith("Calculating… "); }, 5000)) << opened.status().toStdString();
    EXPECT_TRUE(opened.status().endsWith(" items checked"));
    EXPECT_TRUE(opened.controller->progress->isAnimating());

    QStringList before;
    for (PropertiesText* field : opened.controller->fields) before.append(field->text());
    before.append(opened.status());
    opened.controller->close();
    EXPECT_EQ(opened.closes, 1);
    EXPECT_FALSE(opened.controller->progress->isAnimating());

    seams.release();
    QTest::qWait(300);
    QStringList after;
    for (PropertiesText* field : opened.controller->fields) after.append(field->text());
    after.append(opened.status());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(seams.openedAfterRelease().isEmpty()) << "the walk went on after the close";
    opened.controller->close();
    EXPECT_EQ(opened.closes, 1) << "the close sequence runs once";
}

TEST(PropertiesWindow, EveryCommandOpensItsOwnWindowAndTheExplorerClosesThem) {
    TestDir dir({"a.txt", "b.txt"});
    Dialogs::startScript();
    auto explorer = std::make_unique<Explorer>(QUrl::fromLocalFile(dir.path()));
    explorer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(explorer.get()));
    showListing(*explorer);

    explorer->propertiesAction();
    selectNames(*explorer, {"a.txt"});
    explorer->propertiesAction();
    ASSERT_EQ(explorer->propertiesWindows.size(), 2);
    const QPointer<PropertiesWindowController> folder = explorer->propertiesWindows[0];
    const QPointer<PropertiesWindowController> file = explorer->propertiesWindows[1];
    EXPECT_EQ(folder->window()->windowTitle(), QDir(dir.path()).dirName() + " Properties");
    EXPECT_EQ(file->window()->windowTitle(), "a.txt Properties");
    EXPECT_TRUE(folder->window()->isVisible() && file->window()->isVisible());

    file->close();
    EXPECT_EQ(explorer->propertiesWindows.size(), 1);
    explorer->close();
    EXPECT_TRUE(explorer->propertiesWindows.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folder && !file; }, 30000)) << "closed controllers are released";
    Dialogs::stopScript();
}

}  // namespace
