/*
 * Exercises previews from the plain functions up to whole windows. previewKind picks a kind from
 * an item's name and facts, loadPreview reads the contents within bounds, and the pane and the
 * preview panel show the result, driven by key presses and selections in an Explorer window. The
 * views load their items in the background, so checks on contents first wait through looked, shown
 * or waitUntil. The panel is shared by the whole process, so the tests that open it hide it again
 * at their end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include "panels/PdfPages.h"
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include "chrome/SmoothScrolling.h"
#include "common/Waiting.h"
#include "common/NativeFiles.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/ListedWindow.h"
#include "media/AudioPlayButton.h"
#include "media/VideoPreview.h"
#include "panels/ExplorerPreviewPane.h"
#include "panels/PreviewPanel.h"
#include "panels/PreviewView.h"
#include "panels/PropertiesWindow.h"
#include "platform/NativePath.h"

namespace {

QUrl url(const TestDir& dir, const QString& relative) { return QUrl::fromLocalFile(dir.path(relative)); }

void writePicture(const QString& path, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // A failure here is recorded but leaves only this helper; the calling test goes on without the
    // picture.
    ASSERT_TRUE(image.save(path));
}

void writePdf(const QByteArray& path, int pages) {
    QPdfWriter writer(QString::fromUtf8(path));
    // Declared after the writer and so destroyed before it, which ends the painting while the
    // writer still exists. The PDF is complete only once this function has returned.
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer begins on its first page, so three pages take two calls of newPage.
        if (page) writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Page %1").arg(page + 1));
    }
}

// The pane's readability check, answered by the test for as long as it lives.
struct ReadableAnswer {
    // Member initialisers run before the constructor's body, so this copies the real check before
    // it is replaced. The function is static: while this object lives, the answer applies to every
    // pane in the process.
    std::function<bool(const QByteArray&)> saved = ExplorerPreviewPane::readable;
    explicit ReadableAnswer(bool answer) {
        ExplorerPreviewPane::readable = [answer](const QByteArray&) { return answer; };
    }
    ~ReadableAnswer() { ExplorerPreviewPane::readable = saved; }
};

bool shown(PreviewView* view) {
    // A null view fails at once. Otherwise events keep being processed for up to 5 seconds, so
    // that the view can take in what was loaded.
    return view && QTest::qWaitFor([view] { return view->shownKind().has_value(); }, 5000);
}

// The pane once it has looked at its item (off the window's thread) and shown what it found.
testing::AssertionResult looked(const ExplorerPreviewPane& pane) {
    // Call it after update: a pane with nothing to load passes at once.
    if (waitUntil([&] { return !pane.loading(); })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "still loading";
}

// A window on a temporary folder, on the (offscreen) screen. It keeps the process's home: the
// properties tests of this suite rely on the desktop entries set up there.
struct ShownWindow {
    // Declared before the window and so destroyed after it; the folder is still there while the
    // window goes.
    TestDir dir;
    std::unique_ptr<Explorer> window;
    explicit ShownWindow(const QStringList& names) : dir(names) {
        window = std::make_unique<Explorer>(QUrl::fromLocalFile(dir.path()));
        window->resize(900, 500);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void select(const QStringList& names) const { selectNames(*window, names); }
};

// Hands the key straight to the window's handler rather than through the event queue, so it has
// been handled by the time this returns.
void press(Explorer& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    window.handle(&event);
}

}  // namespace

TEST(PreviewKinds, ChosenFromTheNameAndTheFactsAlone) {
    // The files are made from their names alone, with no real PDF behind d.pdf and no sound behind
    // e.mp3, so a right answer cannot come from the contents.
    TestDir dir({"a.txt", "b.cpp", "c.json", "d.pdf", "e.mp3", "f.mp4", "g.zip", "folder.txt/", "noext"});
    writePicture(dir.path("h.png"), {4, 4});
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe.txt")).constData(), 0600), 0);
    struct Case {
        QString name;
        PreviewKind kind;
    };
    // The folder, the pipe and the missing file bear the same extension as a.txt and still give
    // other: what an item is outweighs what it is called.
    const Case cases[] = {{"a.txt", PreviewKind::text},   {"b.cpp", PreviewKind::text},
                          {"c.json", PreviewKind::text},  {"d.pdf", PreviewKind::pdf},
                          {"e.mp3", PreviewKind::audio},  {"f.mp4", PreviewKind::video},
                          {"g.zip", PreviewKind::other},  {"h.png", PreviewKind::image},
                          {"folder.txt", PreviewKind::other}, {"pipe.txt", PreviewKind::other},
                          {"missing.txt", PreviewKind::other}};
    for (const Case& c : cases)
        EXPECT_EQ(int(previewKind(url(dir, c.name), fm.facts(url(dir, c.name)))), int(c.kind)) << c.name.toStdString();
}

TEST(PreviewLoading, ReadsBoundedAndNeverBlocks) {
    TestDir dir;
    // Kept as bytes so that names which are not UTF-8 can be appended below.
    const QByteArray root = QFile::encodeName(dir.path()) + "/";
    const QSize bound(1024, 1024);

    writePicture(dir.path("big.png"), {3000, 1500});
    PreviewLoad picture = loadPreview(root + "big.png", PreviewKind::image, bound);
    EXPECT_EQ(int(picture.kind), int(PreviewKind::image));
    // The longer side is brought down to the bound and the other follows in proportion: 1500 ×
    // 1024 / 3000 = 512.
    EXPECT_EQ(picture.image.size(), QSize(1024, 512));
    // Contents that do not fit the kind asked for come back as other, which is how loadPreview
    // reports a failure. The binary text and the broken PDF below follow the same rule.
    writeNativeFile(root + "broken.png", "not a picture");
    EXPECT_EQ(int(loadPreview(root + "broken.png", PreviewKind::image, bound).kind), int(PreviewKind::other));

    // Plain ASCII takes one byte per character, so the text kept can be checked against the limit
    // exactly.
    writeNativeFile(root + "long.txt", QByteArray(previewTextLimit + 10, 'x'));
    const PreviewLoad text = loadPreview(root + "long.txt", PreviewKind::text, bound);
    EXPECT_EQ(int(text.kind), int(PreviewKind::text));
    EXPECT_TRUE(text.truncated);
    EXPECT_EQ(text.text.size(), previewTextLimit + 2);  // the limit, a line break and "…"
    // Invalid bytes alone do not make a file binary: each of the two becomes one replacement
    // character and the rest of the line is kept.
    writeNativeFile(root + "bad.txt", "caf\xe9 \xff ok");
    EXPECT_EQ(loadPreview(root + "bad.txt", PreviewKind::text, bound).text, QString::fromUtf8("caf\uFFFD \uFFFD ok"));
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 4 + 1 + 4 = 9. That single byte is enough for the file not to count as text.
    writeNativeFile(root + "binary.txt", QByteArray("text\0more", 9));
    EXPECT_EQ(int(loadPreview(root + "binary.txt", PreviewKind::text, bound).kind), int(PreviewKind::other));

    // A file of unknown type is shown as text only when it reads as text.
    writeNativeFile(root + "README", "Plain words\nand lines.\n");
    EXPECT_EQ(loadPreview(root + "README", PreviewKind::other, bound).text, "Plain words\nand lines.\n");
    // 800 bytes of control characters and no zero byte among them, so this is refused on other
    // grounds than binary.txt.
    writeNativeFile(root + "blob", QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8).repeated(100));
    EXPECT_EQ(int(loadPreview(root + "blob", PreviewKind::other, bound).kind), int(PreviewKind::other));

    // A PDF under a name that is not UTF-8 opens through its own bytes.
    const QByteArray pdfName = root + "r\xe9sum\xe9.pdf";
    // writePdf passes its path through a QString, which cannot hold the bytes of pdfName, so the
    // file is written under a plain name and then renamed.
    writePdf(root + "plain.pdf", 3);
    ASSERT_EQ(::rename((root + "plain.pdf").constData(), pdfName.constData()), 0);
    const PreviewLoad pdf = loadPreview(pdfName, PreviewKind::pdf, bound);
    // An ASSERT, because the next line dereferences the document.
    ASSERT_EQ(int(pdf.kind), int(PreviewKind::pdf));
    EXPECT_EQ(pdf.pdf->pageCount(), 3);
    writeNativeFile(root + "broken.pdf", "%PDF-1.4 nothing else");
    EXPECT_EQ(int(loadPreview(root + "broken.pdf", PreviewKind::pdf, bound).kind), int(PreviewKind::other));

    // A pipe under a text's name has no writer: it must not hold the reader.
    ASSERT_EQ(::mkfifo((root + "pipe.txt").constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(int(loadPreview(root + "pipe.txt", PreviewKind::text, bound).kind), int(PreviewKind::other));
    EXPECT_EQ(int(loadPreview(root + "missing.txt", PreviewKind::text, bound).kind), int(PreviewKind::other));
    // A reader held by the pipe would wait for a writer for ever.
    EXPECT_LT(clock.elapsed(), 60000);
    ::unlink(pdfName.constData());  // a name the temporary folder's clean-up cannot spell
}

TEST(PreviewPane, ShowsTheSummaryStatesWithTheirExactTexts) {
    TestDir dir({"one.txt", "two.txt", "Folder/", "Tool.app/"});
    ExplorerPreviewPane pane;
    const auto expectSummary = [&](const QString& symbol, const QString& title, const QString& text) {
        EXPECT_TRUE(pane.summaryShown());
        // Summary and preview exclude each other: while the summary is shown, the pane must hold
        // no preview view.
        EXPECT_FALSE(pane.preview());
        EXPECT_EQ(pane.summarySymbolName(), symbol);
        EXPECT_EQ(pane.summaryTitleText(), title);
        EXPECT_EQ(pane.summaryBodyText(), text);
    };
    // The same empty state must hold before the first update, after an empty selection, after a
    // selection with nothing to preview, and after clear.
    const auto expectEmpty = [&] {
        expectSummary("doc.text.magnifyingglass", "Select a file to preview", "A preview of the selected file appears here.");
        EXPECT_EQ(pane.fileNameText(), "");
        EXPECT_EQ(pane.fileNameToolTip(), "");
        EXPECT_EQ(pane.fileMetadataText(), "");
    };
    expectEmpty();
    pane.update({});
    expectEmpty();
    // An address that is not a local file is dropped from the selection. Alone it leaves the pane
    // empty, and between two files it is not counted, so the title below says 2 items and not 3.
    const QUrl phone(QStringLiteral("android://phone/65537/12/a.jpg"));
    pane.update({phone});
    expectEmpty();
    EXPECT_TRUE(pane.displayedURLs.isEmpty());

    pane.update({url(dir, "one.txt"), phone, url(dir, "two.txt")});
    expectSummary("doc.on.doc", "2 items selected", "Select a single file to see its preview.");
    EXPECT_EQ(pane.displayedURLs, (QList<QUrl>{url(dir, "one.txt"), url(dir, "two.txt")}));
    EXPECT_EQ(pane.fileNameText(), "");

    for (const QString& folder : {QStringLiteral("Folder"), QStringLiteral("Tool.app")}) {
        pane.update({url(dir, folder)});
        EXPECT_EQ(pane.fileNameText(), folder) << "named at once";
        // No events are processed between update and this line, so the result of the look cannot
        // have arrived yet.
        EXPECT_TRUE(pane.loading());
        ASSERT_TRUE(looked(pane));
        expectSummary("folder", "Folder", "Select a file inside this folder to preview its contents.");
        EXPECT_EQ(pane.fileNameText(), folder);
        EXPECT_EQ(pane.fileNameToolTip(), dir.path(folder));
        // The middle dot stands between kind and size, as in the text for note.txt further down,
        // so its absence means that no size is given. For Tool.app only this is checked, not the
        // wording of its kind.
        EXPECT_FALSE(pane.fileMetadataText().contains("\u00B7")) << folder.toStdString();
        if (folder == "Folder") EXPECT_EQ(pane.fileMetadataText(), "Folder");
    }

    pane.clear();
    expectEmpty();
}

TEST(PreviewPane, OneFileShowsItsPreviewOrSaysWhyNot) {
    TestDir dir({"note.txt"});
    ExplorerPreviewPane pane;
    pane.resize(280, 500);
    pane.update({url(dir, "note.txt")});
    ASSERT_TRUE(looked(pane));
    EXPECT_FALSE(pane.summaryShown());
    EXPECT_EQ(pane.fileNameText(), "note.txt");
    EXPECT_EQ(pane.fileMetadataText(), "plain text document \u00B7 8 bytes");
    // A QPointer becomes null when its view is deleted, so the first view can still be asked about
    // after the next update has dropped it.
    QPointer<PreviewView> first = pane.preview();
    ASSERT_TRUE(shown(first));
    // The file's contents are its own name, 8 characters, which is also the 8 bytes in the
    // metadata above.
    EXPECT_EQ(first->shownText(), "note.txt");

    // The same file again gets a view of its own; two files take it away.
    pane.update({url(dir, "note.txt")});
    EXPECT_TRUE(first.isNull() || first->previewItem() == std::nullopt) << "the first view let go of its item";
    ASSERT_TRUE(looked(pane));
    EXPECT_TRUE(pane.preview() && pane.preview() != first.data());
    // One address given twice counts as two items, so the pane goes back to the summary.
    pane.update({url(dir, "note.txt"), url(dir, "note.txt")});
    EXPECT_FALSE(pane.preview());
    EXPECT_TRUE(pane.summaryShown());

    {
        // Lasts to the end of this block, so gone.bin below meets the real check again.
        ReadableAnswer refused(false);
        pane.update({url(dir, "note.txt")});
        ASSERT_TRUE(looked(pane));
        EXPECT_EQ(pane.summaryTitleText(), "Preview unavailable");
        EXPECT_EQ(pane.summaryBodyText(), "This file could not be read. Check that it is available and you have access.");
        EXPECT_EQ(pane.fileNameText(), "note.txt");
        // Kind and size come from the file's facts, so they stay even though its contents are
        // refused.
        EXPECT_EQ(pane.fileMetadataText(), "plain text document \u00B7 8 bytes");
    }
    // Facts that cannot be read: a plain "File" without a size.
    pane.update({url(dir, "gone.bin")});
    ASSERT_TRUE(looked(pane));
    EXPECT_EQ(pane.fileMetadataText(), "File");
    EXPECT_EQ(pane.summaryTitleText(), "Preview unavailable");
}

TEST(PreviewPane, LeavingItsWindowDropsThePreviewAndTheCloseButtonCallsTheOwner) {
    TestDir dir({"note.txt"});
    QWidget window;
    auto* pane = new ExplorerPreviewPane(&window);
    pane->update({url(dir, "note.txt")});
    ASSERT_TRUE(waitUntil([&] { return pane->preview(); }));
    // Without a parent the pane no longer belongs to the window, which is why the test deletes it
    // itself at the end.
    pane->setParent(nullptr);
    EXPECT_FALSE(pane->preview());
    EXPECT_EQ(pane->fileNameText(), "note.txt");  // name and metadata stay until the next update
    pane->update({url(dir, "note.txt")});
    EXPECT_TRUE(waitUntil([&] { return pane->preview(); }));

    auto* close = qobject_cast<QAbstractButton*>(pane->closeButton());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), "Close preview pane (Alt+P)");
    EXPECT_EQ(close->accessibleName(), "Close preview pane");
    close->click();  // no owner yet: nothing happens
    int closes = 0;
    pane->onClose = [&] { ++closes; };
    close->click();
    EXPECT_EQ(closes, 1);
    delete pane;
}

TEST(PreviewView, MediaWaitsForThePlayButton) {
    TestDir dir;
    // 64 zero bytes hold no video, so the kind found below rests on the name, and the play button
    // appears without playable contents.
    writeNativeFile(QFile::encodeName(dir.path("clip.mp4")), QByteArray(64, '\0'));
    PreviewView view(PreviewView::Style::normal);
    view.resize(400, 300);
    view.setPreviewItem(url(dir, "clip.mp4"));
    ASSERT_TRUE(shown(&view));
    EXPECT_EQ(int(*view.shownKind()), int(PreviewKind::video));
    ASSERT_TRUE(view.playButton());
    // Showing the item must not hand it to the shared player. The check also relies on no earlier
    // test having left an address there.
    EXPECT_FALSE(VideoPreview::shared().url().has_value());
    EXPECT_EQ(view.playButton()->symbolName(), "play.circle.fill");
}

// The pane is made when first shown, and then stands where it always stood: at the right end
// of the content row, 280 wide, with the file list giving way beside it.
TEST(PreviewPane, MadeWhenFirstShownAtTheRightOfTheFileList) {
    ShownWindow f({"a.txt"});
    EXPECT_EQ(f.window->previewPane, nullptr) << "the first picture has no preview pane";
    // Measured before the pane exists, to show below that the list gives up exactly the pane's
    // width.
    const int listWidth = f.window->table->width();
    press(*f.window, Qt::Key_P, Qt::AltModifier);
    ExplorerPreviewPane* pane = f.window->previewPane;
    ASSERT_NE(pane, nullptr);
    QWidget* row = f.window->detailsScroll->parentWidget();
    ASSERT_TRUE(waitUntilEqual([&] { return pane->geometry(); }, QRect(row->width() - 280, 0, 280, row->height())));
    EXPECT_EQ(pane->parentWidget(), row);
    EXPECT_EQ(f.window->table->width(), listWidth - 280);
    press(*f.window, Qt::Key_P, Qt::AltModifier);
    EXPECT_FALSE(pane->isVisible());
    press(*f.window, Qt::Key_P, Qt::AltModifier);
    // The second key press only hid the pane and the third shows the same object again, so the
    // pointer taken above stays valid throughout.
    EXPECT_EQ(f.window->previewPane, pane) << "made once";
}

TEST(PreviewPane, AltPShowsTheSelectionAndTheDetailsPaneTakesItsPlace) {
    ShownWindow f({"a.txt", "b.txt", "c.txt"});
    f.select({"b.txt"});
    press(*f.window, Qt::Key_P, Qt::AltModifier);
    ExplorerPreviewPane* pane = f.window->previewPane;
    EXPECT_TRUE(f.window->previewVisible);
    EXPECT_TRUE(pane->isVisible());
    // The addresses are set as soon as the pane opens, whereas the preview itself has to be waited
    // for.
    EXPECT_EQ(pane->displayedURLs, QList<QUrl>{url(f.dir, "b.txt")});
    ASSERT_TRUE(waitUntil([&] { return pane->preview(); }));
    ASSERT_TRUE(shown(pane->preview()));
    EXPECT_EQ(pane->preview()->shownText(), "b.txt");

    f.select({"a.txt", "c.txt"});
    EXPECT_EQ(pane->summaryTitleText(), "2 items selected");
    f.window->refresh();  // a re-listing keeps the pane on the selection
    EXPECT_EQ(pane->displayedURLs, (QList<QUrl>{url(f.dir, "a.txt"), url(f.dir, "c.txt")}));

    // The two panes take turns in the same place. Opening the details also empties the preview
    // pane, so it holds no addresses while hidden.
    f.window->toggleDetails();
    EXPECT_FALSE(f.window->previewVisible);
    EXPECT_FALSE(pane->isVisible());
    EXPECT_TRUE(pane->displayedURLs.isEmpty());
    press(*f.window, Qt::Key_P, Qt::AltModifier);
    EXPECT_FALSE(f.window->detailsVisible);
    EXPECT_TRUE(pane->isVisible());
    // The pane's own button has to go through the window, so that previewVisible changes along
    // with the pane and the two do not disagree.
    qobject_cast<QAbstractButton*>(pane->closeButton())->click();
    EXPECT_FALSE(f.window->previewVisible);
    EXPECT_FALSE(pane->isVisible());
}

// ---- The preview panel

namespace {

PreviewPanel* panel() { return PreviewPanel::sharedPreviewPanel(); }

// Its destructor hides the panel even when a failed ASSERT ends the test early. Declared before
// the window in the tests, it runs after the window is gone.
struct PanelClosed {
    ~PanelClosed() {
        if (PreviewPanel::sharedPreviewPanelExists()) panel()->orderOut();
    }
};

}  // namespace

TEST(PreviewPanel, SpaceShowsTheSelectionInRowOrderAndHidesItAgain) {
    PanelClosed closed;
    ShownWindow f({"a.txt", "b.txt", "c.txt", "d.txt"});
    f.window->focusFileList();
    press(*f.window, Qt::Key_Space);  // nothing selected: nothing happens
    EXPECT_FALSE(PreviewPanel::sharedPreviewPanelExists() && panel()->isVisible());

    // Selected as d, a, c but expected as a, c, d: the items follow the rows of the list, not the
    // order of selection.
    f.select({"d.txt", "a.txt", "c.txt"});
    press(*f.window, Qt::Key_Space);
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->controller(), f.window.get());
    EXPECT_EQ(panel()->numberOfItems(), 3);
    EXPECT_EQ(panel()->items(), (QList<QUrl>{url(f.dir, "a.txt"), url(f.dir, "c.txt"), url(f.dir, "d.txt")}));
    EXPECT_EQ(panel()->windowTitle(), "a.txt");
    // Three items have the indexes 0 to 2, so 3 and -1 lie just outside at either end and must
    // give no item.
    EXPECT_EQ(f.window->previewPanel(panel(), 3), std::nullopt);
    EXPECT_EQ(f.window->previewPanel(panel(), -1), std::nullopt);

    // The arrow keys step through the items; a new selection shows after its reload.
    QTest::keyClick(panel(), Qt::Key_Right);
    EXPECT_EQ(panel()->view()->previewItem(), url(f.dir, "c.txt"));
    // The panel stood on index 1, which a list of one item does not have, so the new selection has
    // to start again from its first item.
    f.select({"b.txt"});
    EXPECT_EQ(panel()->numberOfItems(), 1);
    EXPECT_EQ(panel()->view()->previewItem(), url(f.dir, "b.txt"));

    f.window->focusFileList();
    press(*f.window, Qt::Key_Space);
    EXPECT_FALSE(panel()->isVisible());
    // A hidden panel keeps no data source, so it holds no pointer to a window that may go away
    // before it is shown again.
    EXPECT_EQ(panel()->dataSource(), nullptr);
    f.select({});
    press(*f.window, Qt::Key_Space);  // an empty selection never opens it
    EXPECT_FALSE(panel()->isVisible());
}

TEST(PreviewPanel, ClosingThePanelLeavesItsWindowAloneAndTheWindowsCloseTakesThePanel) {
    PanelClosed closed;
    ShownWindow f({"a.txt"});
    // Together with the properties window opened below, this shows that closing the panel is not
    // taken for closing its window: no signal, and the properties stay open.
    QSignalSpy windowClosing(f.window.get(), &Explorer::windowClosing);
    f.select({"a.txt"});
    f.window->propertiesAction();
    ASSERT_EQ(f.window->propertiesWindows.size(), 1);

    f.window->quickLook();
    ASSERT_TRUE(panel()->isVisible());
    panel()->close();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(panel()->dataSource(), nullptr);
    EXPECT_EQ(windowClosing.count(), 0);
    EXPECT_EQ(f.window->propertiesWindows.size(), 1);
    EXPECT_TRUE(f.window->isVisible());

    f.window->quickLook();
    ASSERT_TRUE(panel()->isVisible());
    // Given to the window and not to the panel. It must close the panel alone, since the window is
    // used again right after.
    press(*f.window, Qt::Key_Escape);
    EXPECT_FALSE(panel()->isVisible());
    f.window->quickLook();
    f.window->close();
    EXPECT_FALSE(panel()->isVisible());
    // The panel outlives the window, so closing the window has to clear this pointer as well.
    EXPECT_EQ(panel()->controller(), nullptr);

    // A window that goes without being closed leaves nothing of itself in the panel.
    ShownWindow other({"b.txt"});
    other.select({"b.txt"});
    other.window->quickLook();
    ASSERT_TRUE(panel()->isVisible());
    // Destroys the window without a call to close, so letting go of the panel cannot depend on the
    // steps taken when a window is closed.
    other.window.reset();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(panel()->dataSource(), nullptr);
    // A pointer left to the destroyed window would be followed here. With no data source, a reload
    // has to end with no items.
    panel()->reloadData();
    EXPECT_EQ(panel()->numberOfItems(), 0);
}
