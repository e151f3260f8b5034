// Play buttons and the inline video on the rows of the file table.
#include "MediaTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "explorer/ExplorerFixture.h"
#include "media/AudioPlayButton.h"
#include "media/InlinePlayControls.h"
#include "media/InlineVideoSurface.h"

namespace {

QStringList manyNotes() {
    QStringList names{"Folder.mp3/", "b-song.mp3", "c-clip.mp4", "d-readme.txt", "e-tune.WAV"};
    for (int i = 0; i < 40; ++i) names.append(QString("n%1.txt").arg(i, 2, 10, QChar('0')));
    names.append("z-last.mp4");
    return names;
}

}  // namespace

class FileRowsTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        f = std::make_unique<ExplorerFixture>(manyNotes());
        ASSERT_TRUE(f->showOnScreen());
        table = f->window->table;
    }
    void TearDown() override {
        f.reset();
        MediaTest::TearDown();
    }
    AudioPlayButton* buttonOf(const QString& name) const { return table->playButtons->buttonForRow(f->rowOf(name)); }
    QRect nameCell(const QString& name) const { return table->visualRect(table->rows()->index(f->rowOf(name), 0)); }

    std::unique_ptr<ExplorerFixture> f;
    FileTable* table = nullptr;
};

TEST_F(FileRowsTest, MediaFilesGetAButtonAtTheEndOfTheNameAndPlayWithTheListing) {
    for (const QString name : {"b-song.mp3", "c-clip.mp4", "e-tune.WAV"}) {
        AudioPlayButton* button = buttonOf(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_TRUE(button->isVisible());
        const QRect cell = nameCell(name);
        EXPECT_EQ(button->geometry().right(), cell.right() - 12) << "12 pixels from the cell's end";
        EXPECT_EQ(button->geometry().center().y(), cell.center().y());
        EXPECT_TRUE(table->rows()->index(f->rowOf(name), 0).data(FileTableModel::PlayButtonRole).toBool());
    }
    for (const QString name : {"Folder.mp3", "d-readme.txt"}) {
        EXPECT_EQ(buttonOf(name), nullptr) << name.toStdString();
        EXPECT_FALSE(table->rows()->index(f->rowOf(name), 0).data(FileTableModel::PlayButtonRole).toBool());
    }
    EXPECT_FALSE(table->rows()->index(f->rowOf("b-song.mp3"), 1).data(FileTableModel::PlayButtonRole).toBool())
        << "only the name column";

    QTest::mouseClick(buttonOf("b-song.mp3"), Qt::LeftButton);
    EXPECT_EQ(AudioPreview::shared().url(), QUrl::fromLocalFile(f->dir.path("b-song.mp3")));
    EXPECT_EQ(AudioPreview::shared().playlist(), (QList<QUrl>{QUrl::fromLocalFile(f->dir.path("b-song.mp3")),
                                                              QUrl::fromLocalFile(f->dir.path("e-tune.WAV"))}))
        << "the listing's audio files, never its folders";
    EXPECT_EQ(buttonOf("b-song.mp3")->labelText(), "Pause b-song.mp3");

    QPointer<AudioPlayButton> button = buttonOf("b-song.mp3");
    // Audio plays on in another folder; a click beside the rows stops it.
    f->window->navigate(QUrl::fromLocalFile(f->dir.path("Folder.mp3")), true);
    ASSERT_TRUE(f->window->entries.isEmpty());
    EXPECT_TRUE(AudioPreview::shared().playing());
    QTest::qWait(10);
    EXPECT_TRUE(button.isNull()) << "the rows' buttons left with them";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(AudioPreview::shared().url(), std::nullopt);
}

TEST_F(FileRowsTest, TheVideoPlaysOverTheRowIconAndFollowsItsRow) {
    QTest::mouseClick(buttonOf("c-clip.mp4"), Qt::LeftButton);
    InlineVideoSurface* surface = VideoPreview::shared().currentSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->parentWidget(), table->viewport());
    EXPECT_EQ(surface->geometry(), FileCellPainter::iconRect(nameCell("c-clip.mp4")));
    EXPECT_EQ(buttonOf("c-clip.mp4")->labelText(), "Stop video c-clip.mp4");
    EXPECT_TRUE(surface->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the row";

    table->verticalScrollBar()->setValue(table->verticalScrollBar()->value() + 2);
    EXPECT_EQ(surface->geometry(), FileCellPainter::iconRect(nameCell("c-clip.mp4")));

    // Buttons come and go with the rows in view.
    table->scrollToBottom();
    ASSERT_NE(buttonOf("z-last.mp4"), nullptr);
    EXPECT_EQ(buttonOf("b-song.mp3"), nullptr);

    // The same folder listed again keeps the video on its row; another folder ends it.
    f->window->refresh();
    QTest::qWait(20);
    EXPECT_EQ(VideoPreview::shared().url(), QUrl::fromLocalFile(f->dir.path("c-clip.mp4")));
    f->window->navigate(QUrl::fromLocalFile(f->dir.path("Folder.mp3")), true);
    EXPECT_TRUE(waitUntilEqual([] { return VideoPreview::shared().url(); }, std::nullopt));
    EXPECT_EQ(VideoPreview::shared().currentSurface(), nullptr);
}

// Search results and compact rows replace the rows without a signal of the model: the buttons
// once stayed where the old rows had been (over an empty list, or over other rows, playing a
// file no longer listed) and an audio result got none.
TEST_F(FileRowsTest, ButtonsFollowTheRowsWhenTheyAreReplaced) {
    const auto expectButtonsOnTheirRows = [&](const char* after) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList shown;
        for (const AudioPlayButton* button : table->viewport()->findChildren<AudioPlayButton*>()) {
            if (!button->isVisible()) continue;
            const QString name = button->audioURL.fileName();
            shown.append(name);
            const int row = f->rowOf(name);
            ASSERT_GE(row, 0) << after << ": a button for " << name.toStdString() << ", which is not listed";
            EXPECT_EQ(button->geometry(), FileCellPainter::accessoryRect(nameCell(name)))
                << after << ": " << name.toStdString();
        }
        QStringList media;
        for (const Entry& entry : f->window->entries)
            if (!entry.directory && (AudioPreview::supports(entry.url) || VideoPreview::supports(entry.url)) &&
                table->visualRect(table->rows()->index(f->rowOf(entry.name()), 0)).intersects(table->viewport()->rect()))
                media.append(entry.name());
        shown.sort();
        media.sort();
        EXPECT_EQ(shown, media) << after;
    };
    expectButtonsOnTheirRows("the listing");

    f->window->changeSearchScope(1);
    f->window->search->setText("song");
    ASSERT_TRUE(waitUntil([&] { return f->window->status->text().startsWith("1 result "); }));
    EXPECT_NE(buttonOf("b-song.mp3"), nullptr) << "an audio result plays";
    expectButtonsOnTheirRows("a search of subfolders");

    f->window->clearSearch();
    f->window->toggleCompact();
    ASSERT_TRUE(f->window->compact);
    expectButtonsOnTheirRows("compact rows");
}

// A window that is not on screen yet cannot tell which rows are in view: it once gave every row
// of the folder a button (reading the content of each file without an extension on the way).
// Buttons wait for the window to show, and then only the rows in view get one.
using FileRowsBeforeShowingTest = MediaTest;

TEST_F(FileRowsBeforeShowingTest, ButtonsWaitForTheWindowToShow) {
    ExplorerFixture f(manyNotes());
    FileTable* table = f.window->table;
    for (int row = 0; row < table->rows()->rowCount(); ++row)
        EXPECT_EQ(table->playButtons->buttonForRow(row), nullptr) << "row " << row;
    ASSERT_TRUE(f.showOnScreen());
    EXPECT_NE(table->playButtons->buttonForRow(f.rowOf("b-song.mp3")), nullptr);
    EXPECT_EQ(table->playButtons->buttonForRow(f.rowOf("z-last.mp4")), nullptr) << "below the view";
}
