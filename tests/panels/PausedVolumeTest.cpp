// The window's thread never waits for a volume. With the volume of the items paused (a FUSE
// daemon stopped, as an sshfs or cloud drive whose far end went away, or a hard NFS mount whose
// server is gone), what the user does to them (a selection shown in the preview pane, the preview
// panel, Properties, the details pane, the right-click menu, another view, a click on a song)
// leaves the window answering: each item shows as loading until its volume answers, and then
// shows what it is.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTest>

#include <chrono>

#include "chrome/BusyIndicator.h"
#include "common/NativeFiles.h"
#include "common/PrivateMounts.h"
#include "common/TestDir.h"
#include "common/Waiting.h"
#include "common/WindowThreadGaps.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/ListedWindow.h"
#include "fileops/TransferProgressEdge.h"
#include "media/AudioPlayButton.h"
#include "media/AudioPreview.h"
#include "media/InlinePlayControls.h"
#include "media/MediaTestSupport.h"
#include "panels/ExplorerPreviewPane.h"
#include "panels/PreviewPanel.h"
#include "panels/PreviewView.h"
#include "panels/PropertiesWindow.h"
#include "views/ExplorerIconView.h"

namespace {

// The longest the window's thread may wait between two turns of its loop while the volume is
// paused (see WindowThreadGaps).
constexpr qint64 answerWithin = 100;
// Long enough for a wait of the window's thread to stand out; the volume answers by then, so
// that a window that waits for it goes on, and its test fails rather than hangs.
constexpr auto pausedAtMost = std::chrono::milliseconds(3000);

// Something turning inside `view`: what the user sees of an item being loaded.
bool spinning(const QWidget* view) {
    if (!view) return false;
    for (const BusyIndicator* indicator : view->findChildren<BusyIndicator*>())
        if (indicator->isVisible() && indicator->isAnimating()) return true;
    return false;
}

void press(Explorer& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    window.handle(&event);
}

// A window listing a folder of a bindfs volume: a picture, a text, a PDF, a text without an
// extension and a folder. The kernel keeps nothing of the volume's answers, so every look at an
// item asks the daemon, as it does once a real volume's short-lived caches have run out.
struct VolumeWindow {
    TestDir dir{{"files/", "volume/", "files/Folder/"}};
    BindfsMount volume{QFile::encodeName(dir.path("files")), QFile::encodeName(dir.path("volume")),
                       {"-o", "attr_timeout=0,entry_timeout=0,negative_timeout=0"}};
    std::unique_ptr<Explorer> window;
    WindowThreadGaps gaps;

    VolumeWindow() {
        QImage picture(QSize(300, 200), QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        EXPECT_TRUE(picture.save(dir.path("files/picture.png")));
        writeNativeFile(QFile::encodeName(dir.path("files/note.txt")), "A note on a volume.\n");
        writeNativeFile(QFile::encodeName(dir.path("files/README")), "Read me first.\n");
        // A sound without an extension: audio by its first bytes alone.
        QByteArray wave("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00"
                        "\x88\x58\x01\x00\x02\x00\x10\x00" "data\x00\x00\x00\x00", 44);
        writeNativeFile(QFile::encodeName(dir.path("files/Recording")), wave);
        writeNativeFile(QFile::encodeName(dir.path("files/song.wav")), wave);
        {
            QPdfWriter writer(dir.path("files/pages.pdf"));
            QPainter painter(&writer);
            for (int page = 1; page <= 40; ++page) {
                if (page > 1) writer.newPage();
                painter.drawText(100, 100, QStringLiteral("Page %1").arg(page));
            }
        }
        if (!volume) return;
        window = std::make_unique<Explorer>(QUrl::fromLocalFile(dir.path("volume")));
        window->resize(1000, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(waitUntil([this] { return window->entries.size() == 7; }));
    }

    // Pauses the volume, does `act`, and for a while checks that the window's thread never waits
    // `answerWithin` between two turns of its loop and that `loading` holds; then lets the volume
    // answer and waits for `shown`.
    void whilePaused(const std::function<void()>& act, const std::function<bool()>& loading,
                     const std::function<bool()>& shown) {
        volume.pauseAtMost(pausedAtMost);
        gaps.restart();
        act();
        spin(400);
        const qint64 gap = gaps.longestGapMilliseconds();
        EXPECT_LT(gaps.longestSleepMilliseconds(), answerWithin)
            << "the window's thread waited for the volume (its longest gap: " << gap << " ms)";
        EXPECT_TRUE(loading()) << "not shown as loading";
        volume.resume();
        EXPECT_TRUE(waitUntil(shown, 10000)) << "not shown once the volume answers";
    }
};

PreviewPanel* panel() { return PreviewPanel::sharedPreviewPanel(); }

struct PanelClosed {
    ~PanelClosed() {
        if (PreviewPanel::sharedPreviewPanelExists()) panel()->orderOut();
    }
};

#define NEEDS_A_VOLUME_OF_ITS_OWN()                                                                     \
    RUN_WITH_PRIVATE_MOUNTS();                                                                        \
    if (!qEnvironmentVariableIsSet(privateMountsVariable)) GTEST_SKIP() << "a FUSE volume of the test's own needs root"

}  // namespace

TEST(PausedVolume, ThePreviewPaneShowsEachItemAsLoadingUntilItsVolumeAnswers) {
    NEEDS_A_VOLUME_OF_ITS_OWN();
    VolumeWindow f;
    ASSERT_TRUE(f.volume) << "bindfs could not mount";
    press(*f.window, Qt::Key_P, Qt::AltModifier);
    ExplorerPreviewPane* pane = f.window->previewPane;
    ASSERT_NE(pane, nullptr);
    struct Case {
        QString name;
        PreviewKind kind;
    };
    const Case cases[] = {{"picture.png", PreviewKind::image},
                          {"note.txt", PreviewKind::text},
                          {"pages.pdf", PreviewKind::pdf},
                          {"README", PreviewKind::text}};
    const auto shows = [&](const Case& c) {
        return pane->preview() && pane->preview()->shownKind() == c.kind &&
               pane->fileMetadataText().contains(QStringLiteral("\u00B7"));
    };
    // Each kind shown once while the volume answers: the first picture, text and PDF a window
    // shows load what draws them from the system's disk, a wait that is no business of this test.
    for (const Case& c : cases) {
        selectNames(*f.window, {c.name});
        ASSERT_TRUE(waitUntil([&] { return shows(c); })) << c.name.toStdString();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        f.whilePaused([&] { selectNames(*f.window, {c.name}); },
                      [&] { return spinning(pane) && pane->fileNameText() == c.name; }, [&] { return shows(c); });
    }
    SCOPED_TRACE("Folder");
    f.whilePaused([&] { selectNames(*f.window, {"Folder"}); }, [&] { return spinning(pane); },
                  [&] { return pane->summaryShown() && pane->summaryTitleText() == "Folder"; });

    // A PDF's pages are drawn from what was read of it: its last pages, not drawn yet, are drawn
    // while the volume is paused, and the next item is chosen. Were they read from the file as
    // they were drawn, the drawing would wait for the volume, and letting the PDF go would wait
    // for the drawing.
    SCOPED_TRACE("the last pages of a PDF");
    selectNames(*f.window, {"pages.pdf"});
    ASSERT_TRUE(waitUntil([&] { return shows(cases[2]); }));
    f.whilePaused(
        [&] {
            auto* pages = pane->preview()->findChild<QAbstractScrollArea*>();
            pages->verticalScrollBar()->setValue(pages->verticalScrollBar()->maximum());
            spin(200);
            selectNames(*f.window, {"note.txt"});
        },
        [&] { return pane->fileNameText() == "note.txt"; }, [&] { return shows(cases[1]); });
}

TEST(PausedVolume, ThePreviewPanelShowsItsItemAsLoadingUntilItsVolumeAnswers) {
    NEEDS_A_VOLUME_OF_ITS_OWN();
    PanelClosed closed;
    VolumeWindow f;
    ASSERT_TRUE(f.volume) << "bindfs could not mount";
    selectNames(*f.window, {"note.txt", "picture.png"});
    f.window->focusFileList();
    // Shown once while the volume answers (see the pane's test).
    press(*f.window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return panel()->view()->shownKind() == PreviewKind::text; }));
    QTest::keyClick(panel(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return panel()->view()->shownKind() == PreviewKind::image; }));
    panel()->orderOut();
    f.window->focusFileList();
    f.whilePaused([&] { press(*f.window, Qt::Key_Space); },
                  [&] { return panel()->isVisible() && spinning(panel()->view()); },
                  [&] { return panel()->view()->shownKind() == PreviewKind::text; });
    // The next item, with the arrow key.
    f.whilePaused([&] { QTest::keyClick(panel(), Qt::Key_Right); }, [&] { return spinning(panel()->view()); },
                  [&] { return panel()->view()->shownKind() == PreviewKind::image; });
}

TEST(PausedVolume, PropertiesAndTheDetailsPaneWaitForTheirItemsOffTheWindowsThread) {
    NEEDS_A_VOLUME_OF_ITS_OWN();
    VolumeWindow f;
    ASSERT_TRUE(f.volume) << "bindfs could not mount";
    PropertiesWindowController* properties = nullptr;
    const auto field = [&](const char* key) { return properties->fields.value(QLatin1String(key))->text(); };
    // A first window, while the volume answers, makes what every properties window shares.
    selectNames(*f.window, {"note.txt"});
    f.window->propertiesAction();
    properties = f.window->propertiesWindows.value(0);
    ASSERT_TRUE(waitUntil([&] { return field("size") != "Calculating…"; }));
    f.window->closePropertiesWindows();

    SCOPED_TRACE("Properties");
    selectNames(*f.window, {"picture.png"});
    f.whilePaused(
        [&] {
            f.window->propertiesAction();
            properties = f.window->propertiesWindows.value(0);
        },
        [&] { return properties && field("type") == "Reading…"; },
        [&] { return field("type") != "Reading…" && field("size") != "Calculating…"; });
    f.window->closePropertiesWindows();

    // Nothing selected: the details pane describes the folder shown.
    SCOPED_TRACE("details pane");
    selectNames(*f.window, {});
    f.whilePaused([&] { f.window->toggleDetails(); },
                  [&] { return f.window->detailsMeta->text().contains("Reading…"); },
                  [&] { return f.window->detailsMeta->text().contains("Modified") && !f.window->detailsMeta->text().contains("Reading…"); });
}

TEST(PausedVolume, TheContextMenuLooksForApplicationsOffTheWindowsThread) {
    NEEDS_A_VOLUME_OF_ITS_OWN();
    VolumeWindow f;
    ASSERT_TRUE(f.volume) << "bindfs could not mount";
    const auto openWith = [&](QMenu* menu) -> QMenu* {
        for (QAction* item : menu->actions())
            if (item->text() == "Open with") return item->menu();
        return nullptr;
    };
    const auto firstOpenWith = [&](QMenu* menu) {
        QMenu* submenu = menu ? openWith(menu) : nullptr;
        return submenu && !submenu->actions().isEmpty() ? submenu->actions().first()->text() : QString();
    };
    // The applications that open a file are those of its type, which the desktop reads the file
    // to tell.
    std::unique_ptr<QMenu> menu;
    selectNames(*f.window, {"picture.png"});
    f.whilePaused([&] { menu.reset(f.window->contextMenu()); },
                  [&] { return firstOpenWith(menu.get()) == "Looking for applications\u2026"; },
                  [&] { return !firstOpenWith(menu.get()).isEmpty() && firstOpenWith(menu.get()) != "Looking for applications\u2026"; });
    EXPECT_EQ(openWith(menu.get())->actions().last()->text(), "Other\u2026");
}

TEST(PausedVolume, PlayButtonsAndPlaylistsNeverLookIntoFilesOnTheWindowsThread) {
    NEEDS_A_VOLUME_OF_ITS_OWN();
    VolumeWindow f;
    ASSERT_TRUE(f.volume) << "bindfs could not mount";
    const QUrl recording = QUrl::fromLocalFile(f.dir.path("volume/Recording"));
    const QUrl song = QUrl::fromLocalFile(f.dir.path("volume/song.wav"));
    const auto tileButton = [&](const QUrl& url) -> AudioPlayButton* {
        for (AudioPlayButton* button : f.window->iconView->fileCanvas->findChildren<AudioPlayButton*>())
            if (button->audioURL == url && button->isVisible()) return button;
        return nullptr;
    };
    // A file whose name does not tell is audio or not by its first bytes, read off the window's
    // thread: the sound gets its play button when the read answers, the text none.
    ASSERT_TRUE(waitUntil([&] { return f.window->table->playButtons->buttonForRow(rowOf(*f.window, "Recording")); }));
    EXPECT_EQ(f.window->table->playButtons->buttonForRow(rowOf(*f.window, "README")), nullptr);

    // Another view asks again.
    SCOPED_TRACE("icons");
    f.whilePaused([&] { f.window->setViewMode(2); },
                  [&] { return f.window->iconView->isVisible() && tileButton(song) && !tileButton(recording); },
                  [&] { return tileButton(recording); });

    // A song's click hands the player the folder's sounds as its playlist: those the names leave
    // open join it once they are read.
    SCOPED_TRACE("playlist");
    AudioPreview::shared().setEngineForTesting(std::make_unique<FakeMediaEngine>());
    f.whilePaused([&] { tileButton(song)->click(); },
                  [&] { return AudioPreview::shared().url() == song && AudioPreview::shared().playlist() == QList<QUrl>{song}; },
                  [&] { return AudioPreview::shared().playlist() == (QList<QUrl>{recording, song}); });
    AudioPreview::shared().stop();
}

// A paste of items on a volume that does not answer looks at them off the window's thread: the
// window shows the copy under way, and the copy is made once the volume answers.
TEST(PausedVolume, APasteLooksAtItsItemsOffTheWindowsThread) {
    NEEDS_A_VOLUME_OF_ITS_OWN();
    VolumeWindow f;
    ASSERT_TRUE(f.volume) << "bindfs could not mount";
    ASSERT_TRUE(QDir().mkdir(f.dir.path("copies")));
    const QString copied = f.dir.path("copies/note.txt");
    f.whilePaused(
        [&] {
            f.window->transfer({QUrl::fromLocalFile(f.dir.path("volume/note.txt")), QUrl::fromLocalFile(f.dir.path("volume/Folder"))},
                               false, QUrl::fromLocalFile(f.dir.path("copies")));
        },
        [&] { return f.window->busy() && f.window->transferProgress->running && !QFile::exists(copied); },
        [&] { return !f.window->busy() && QFile::exists(copied) && QFileInfo(f.dir.path("copies/Folder")).isDir(); });
    EXPECT_EQ(readNativeFile(QFile::encodeName(copied)), "A note on a volume.\n");
}
