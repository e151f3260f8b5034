// The clipboard shared with the desktop's other file managers: what Copy and Cut put there, and
// what Paste makes of what another program put there.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include "common/NativeFiles.h"
#include "common/ScopedHome.h"
#include "explorer/ExplorerFixture.h"
#include "explorer/FileClipboard.h"
#include "platform/NativePath.h"
#include "platform/Pasteboard.h"

namespace {

struct DesktopClipboard : ::testing::Test {
    ScopedHome home;
    ExplorerFixture f{{"hello.txt", "sub/", "sub/inner.txt", "other/"}};
    Explorer& window = *f.window;

    QByteArray folder() const { return QFile::encodeName(f.dir.path()); }
    QStringList names(const QString& relative = {}) const {
        return QDir(f.dir.path(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    }
    static const QMimeData* clipboard() { return QGuiApplication::clipboard()->mimeData(); }
    void waitIdle(Explorer& explorer) { ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer.busy(); }, 10000)); }
};

TEST_F(DesktopClipboard, CopyAndCutOfferEveryFormWithTheNamesBytes) {
    // A name that is not UTF-8 must reach another program as its own bytes, escaped; a name with
    // a line feed must not read as two paths.
    writeNativeFile(folder() + "/\xff odd.txt", "odd");
    f.dir.create({"line\nfeed.txt"});
    window.refresh();
    const QByteArray escapedFolder = "file://" + QUrl::toPercentEncoding(f.dir.path(), "/");
    const QByteArray hello = escapedFolder + "/hello.txt";
    const QByteArray odd = escapedFolder + "/%FF%20odd.txt";
    const QByteArray feed = escapedFolder + "/line%0Afeed.txt";

    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        f.select({"hello.txt", QString(QChar::ReplacementCharacter) + " odd.txt", "line\nfeed.txt"});
        if (cut) window.cutAction();
        else window.copyAction();
        const QMimeData* data = clipboard();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->data("text/uri-list"), hello + "\r\n" + feed + "\r\n" + odd + "\r\n");
        EXPECT_EQ(data->data("x-special/gnome-copied-files"),
                  (cut ? QByteArray("cut") : QByteArray("copy")) + "\n" + hello + "\n" + feed + "\n" + odd);
        EXPECT_EQ(data->hasFormat("application/x-kde-cutselection"), cut);
        if (cut) EXPECT_EQ(data->data("application/x-kde-cutselection"), "1");
        // The plain text is the bare paths, one a line, as GNOME's file manager writes them: a
        // paste into a terminal or a location bar carries no quotes.
        EXPECT_EQ(data->text(), f.dir.path("hello.txt") + "\n" + QString::fromLatin1(feed) + "\n" + QString::fromLatin1(odd));
        // And read back as the same files, so Paste here finds what Copy put there.
        const ClipboardFiles read = Pasteboard::filesOf(data);
        EXPECT_EQ(read.urls, QList<QUrl>({QUrl::fromLocalFile(f.dir.path("hello.txt")),
                                          QUrl::fromLocalFile(f.dir.path("line\nfeed.txt")),
                                          urlFromNativePath(folder() + "/\xff odd.txt")}));
        EXPECT_EQ(read.cut, cut);
    }

    // Copy path keeps its quoted form.
    f.select({"hello.txt"});
    window.copyPathAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\"" + f.dir.path("hello.txt") + "\"");
}

// A clipboard as another file manager leaves it, pasted here.
TEST_F(DesktopClipboard, AnotherProgramsCutMovesAndItsCopyCopies) {
    struct Case {
        const char* what;
        QByteArray gnome;     // x-special/gnome-copied-files ("" for none)
        bool uriList;         // text/uri-list with the same file
        QByteArray kdeCut;    // application/x-kde-cutselection ("" for none)
        bool moves;
    };
    const QByteArray uri = QUrl::fromLocalFile(f.dir.path("hello.txt")).toEncoded();
    const Case cases[] = {
        {"GNOME's list alone, cut", "cut\n" + uri + "\n", false, "", true},
        {"a URI list with KDE's cut marker", "", true, "1", true},
        {"GNOME's copy beside a URI list", "copy\n" + uri, true, "", false},
        {"a URI list with KDE's copy marker", "", true, "0", false},
        {"GNOME's copy beside KDE's cut marker: GNOME's form is read first", "copy\n" + uri, true, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* data = new QMimeData;
        if (!c.gnome.isEmpty()) data->setData("x-special/gnome-copied-files", c.gnome);
        if (c.uriList) data->setData("text/uri-list", uri + "\r\n");
        if (!c.kdeCut.isEmpty()) data->setData("application/x-kde-cutselection", c.kdeCut);
        QGuiApplication::clipboard()->setMimeData(data);
        Explorer other(QUrl::fromLocalFile(f.dir.path("other")));
        EXPECT_TRUE(other.canPaste());
        other.pasteAction();
        waitIdle(other);
        EXPECT_EQ(names("other"), QStringList{"hello.txt"});
        EXPECT_EQ(names().contains("hello.txt"), !c.moves);
        // A cut is used up by its move, as in the other file managers; a copy can be pasted again.
        EXPECT_EQ(Pasteboard::general().readFiles().urls.isEmpty(), c.moves);
        if (c.moves) {
            EXPECT_EQ(other.status->text(), "1 item moved \u00B7 Ctrl+Z to undo");
            other.undoAction();
            waitIdle(other);
        } else {
            QFile::remove(f.dir.path("other/hello.txt"));
        }
        EXPECT_TRUE(names().contains("hello.txt")) << "the undo of the move brings it back";
        EXPECT_TRUE(names("other").isEmpty());
    }
}

// This program's own cut keeps its own rule: it moves while the cut list holds it, and once used
// up the same clipboard pastes as a copy, cut marker or not (of the item cut, brought back under
// its name: another item there is not the one cut).
TEST_F(DesktopClipboard, OurOwnCutMovesOnceAndIsNotClearedAway) {
    f.select({"hello.txt"});
    window.cutAction();
    Explorer other(QUrl::fromLocalFile(f.dir.path("other")));
    other.pasteAction();
    waitIdle(other);
    EXPECT_EQ(names("other"), QStringList{"hello.txt"});
    EXPECT_FALSE(Pasteboard::general().readFiles().urls.isEmpty()) << "the window's own clipboard stays";
    Explorer sub(QUrl::fromLocalFile(f.dir.path("sub")));
    ASSERT_TRUE(QFile::rename(f.dir.path("other/hello.txt"), f.dir.path("hello.txt")));
    sub.pasteAction();
    waitIdle(sub);
    EXPECT_EQ(names("sub"), QStringList({"hello.txt", "inner.txt"}));
    EXPECT_TRUE(names().contains("hello.txt")) << "the second paste copies";
}

}  // namespace
