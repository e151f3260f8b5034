// What the clipboard's text forms of paths do where people paste them (a shell in a terminal),
// and how far the clipboard is read when only a few files are asked for.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMap>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include "common/NativeFiles.h"
#include "common/TerminalShell.h"
#include "common/TestDir.h"
#include "platform/NativePath.h"
#include "platform/Pasteboard.h"

namespace {

// Names that hold what a terminal or a shell would act on: the characters a shell reads inside
// double quotes, history references, the keys that erase a line (^U, ^W, DEL) or run it (a line
// feed), the end of a bracketed paste, C1 controls written as UTF-8, and bytes that are not UTF-8.
const QList<QByteArray> hostileNames = {
    "plain name.txt",
    "caf\xc3\xa9 \xe2\x98\x95 \xe6\x97\xa5\xe6\x9c\xac.txt",
    "quote\" $(touch ran-dollar) `touch ran-tick` back\\slash it's $HOME",
    "bang!touch ran-bang !! !$ end!",
    "kill\x15touch ran-kill\n",
    "word\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17touch ran-word\r",
    "erase" + QByteArray(60, '\x7f') + "touch ran-erase\n",
    "paste\x1b[201~\x15touch ran-paste\n\x1b[200~",
    "keys\x03\x04\x16\x1a\x1b\x7f tab\there",
    "c1 \xc2\x9b" "31m \xc2\x9d" "0;title\x07 \xc2\x85 end",
    "bytes \xff\xfe \xc3(",
};

// A path copied as a path and pasted into a shell at a prompt, after "set -- ", comes out as the
// shell's one argument, exactly the path's bytes, and runs nothing.
TEST(CopyAsPath, PastedIntoAShellOnATerminalItIsOneLiteralWordThatRunsNothing) {
    TestDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QList<QByteArray>& names = hostileNames;
    for (const QByteArray& name : names) writeNativeFile(folder + '/' + name, "x");

    const bool dashDollarQuotes = dashReadsDollarQuotes();
    for (const PastingShell& shell : pastingShells) {
        for (const QByteArray& name : names) {
            const QByteArray path = folder + '/' + name;
            SCOPED_TRACE(std::string(shell.what) + ": " + name.toPercentEncoding().toStdString());
            const QString quoted = Pasteboard::quotedPaths({urlFromNativePath(path)});
            const PastedLine line = pasteAfterSetInto(shell, folder, quoted);
            ASSERT_TRUE(line.started) << line.shown.constData();
            EXPECT_EQ(line.askedForBracketedPaste, shell.bracketedPaste) << "the shell asks for bracketed paste";
            EXPECT_TRUE(line.finished) << "the shell finished the pasted line: " << line.shown.constData();
            EXPECT_EQ(line.count, QByteArray("1")) << "one word";
            const bool literalOnly = shell.program.endsWith("dash") && !dashDollarQuotes && quoted.contains("$'");
            if (literalOnly) {
                // This dash takes $'\n' for the text "$\n": not the path, but no key was pressed.
                for (const char byte : line.first)
                    EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7f) << line.first.toPercentEncoding().constData();
            } else {
                EXPECT_EQ(line.first, path) << line.first.toPercentEncoding().constData();
            }
            EXPECT_TRUE(line.ran.isEmpty()) << line.ran.join(' ').toStdString();
        }
    }
}

// The text itself: ordinary paths read as they are, in double quotes; what a terminal would act
// on never goes in raw, and neither does a byte that is not UTF-8.
TEST(CopyAsPath, TheTextHoldsOnlyPrintableCharactersAndOrdinaryPathsStayReadable) {
    struct Case {
        QByteArray path;
        QString quoted;
    };
    const Case cases[] = {
        {"/home/ann/Photos 2024/caf\xc3\xa9 \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9.jpg",
         QString::fromUtf8("\"/home/ann/Photos 2024/caf\xc3\xa9 \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9.jpg\"")},
        {"/tmp/a\"b$c`d\\e", "\"/tmp/a\\\"b\\$c\\`d\\\\e\""},
        {"/tmp/Hello!.txt", "\"/tmp/Hello\"'!'\".txt\""},
        {"/tmp/line\nfeed", "\"/tmp/line\"$'\\n'\"feed\""},
        {"/tmp/tab\there\r", "\"/tmp/tab\"$'\\t'\"here\"$'\\r'\"\""},
        {"/tmp/\x1b[201~\x15x", "\"/tmp/\"$'\\033'\"[201~\"$'\\025'\"x\""},
        {"/tmp/del\x7f", "\"/tmp/del\"$'\\177'\"\""},
        {"/tmp/c1 \xc2\x9b\xc2\x85.txt", "\"/tmp/c1 \"$'\\302\\233\\302\\205'\".txt\""},
        {"/tmp/\xff\xfe odd", "\"/tmp/\"$'\\377\\376'\" odd\""},
        {"/tmp/cut \xe2\x82", "\"/tmp/cut \"$'\\342\\202'\"\""},
    };
    for (const Case& c : cases) {
        const QUrl url = urlFromNativePath(c.path);
        const QString quoted = Pasteboard::quotedPaths({url});
        EXPECT_EQ(quoted, c.quoted) << c.path.toPercentEncoding().constData();
        // Copy's plain text (GNOME's form) gives a path with control characters as its URL.
        const QString plain = Pasteboard::plainPaths({url});
        for (const QString& text : {quoted, plain})
            for (const QChar character : text)
                EXPECT_TRUE(character.unicode() >= 0x20 && !(character.unicode() >= 0x7f && character.unicode() <= 0x9f))
                    << c.path.toPercentEncoding().constData() << " as " << text.toStdString();
    }
    EXPECT_EQ(Pasteboard::quotedPaths({urlFromNativePath("/a"), urlFromNativePath("/b c")}), "\"/a\" \"/b c\"");
}

// Several items copied as paths at once and pasted after a command are its arguments, one each
// and in order: they go on one line, so nothing between them is a Return that would run the next
// path, not even the executable among them.
TEST(CopyAsPath, SeveralPathsPastedAfterACommandAreItsArgumentsAndRunNothing) {
    TestDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray program = folder + "/run me";
    writeNativeFile(program, "#!/bin/sh\ntouch ran-program\n");
    ASSERT_EQ(::chmod(program.constData(), 0755), 0);
    QList<QByteArray> paths;
    for (const QByteArray& name : hostileNames) paths.append(folder + '/' + name);
    paths.insert(1, program);
    QList<QUrl> urls;
    for (const QByteArray& path : paths) {
        if (path != program) writeNativeFile(path, "x");
        urls.append(urlFromNativePath(path));
    }
    const QString quoted = Pasteboard::quotedPaths(urls);
    EXPECT_FALSE(quoted.contains(QLatin1Char('\n'))) << quoted.toStdString();

    const bool dashDollarQuotes = dashReadsDollarQuotes();
    for (const PastingShell& shell : pastingShells) {
        SCOPED_TRACE(shell.what);
        const PastedLine line = pasteAfterSetInto(shell, folder, quoted);
        ASSERT_TRUE(line.started) << line.shown.constData();
        EXPECT_TRUE(line.finished) << line.shown.constData();
        EXPECT_TRUE(line.ran.isEmpty()) << line.ran.join(' ').toStdString();
        EXPECT_EQ(line.count, QByteArray::number(paths.size())) << "one argument a path";
        ASSERT_EQ(line.arguments.size(), paths.size()) << line.shown.constData();
        for (qsizetype i = 0; i < paths.size(); ++i) {
            // This dash takes $'\n' for the text "$\n": that argument is not the path.
            if (!dashDollarQuotes && shell.program.endsWith("dash") &&
                Pasteboard::quotedPaths({urls[i]}).contains("$'"))
                continue;
            EXPECT_EQ(line.arguments[i], paths[i]) << paths[i].toPercentEncoding().constData();
        }
    }
}

// Another program's clipboard as the toolkit hands it over: the bytes that program sent.
class ForeignData : public QMimeData {
public:
    QMap<QString, QByteArray> sent;
    QStringList formats() const override { return sent.keys(); }
    bool hasFormat(const QString& format) const override { return sent.contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        return sent.contains(format) ? QVariant(sent.value(format)) : QVariant();
    }
};

// Asked whether the clipboard holds files, the window reads one; a clipboard holding only a long
// URI list is read only that far, whether it came from another program (as bytes) or was set in
// this process (which the toolkit keeps as URLs).
TEST(Pasteboard, ReadingAUriListStopsAtTheFilesAskedFor) {
    QByteArray list = "# a comment\r\nhttps://example.org/page\r\n\r\n";
    QList<QUrl> files;
    for (int i = 0; i < 5; ++i) {
        files.append(QUrl::fromLocalFile(QStringLiteral("/tmp/file %1.txt").arg(i)));
        list += files.last().toEncoded() + "\r\n";
    }
    ForeignData foreign;
    foreign.sent = {{"text/uri-list", list + QByteArray(1, '\0')}, {"application/x-kde-cutselection", "1"}};
    QMimeData own;
    own.setData("text/uri-list", list);
    own.setData("application/x-kde-cutselection", "1");
    for (const QMimeData* data : {static_cast<const QMimeData*>(&foreign), static_cast<const QMimeData*>(&own)}) {
        SCOPED_TRACE(data == &own ? "set in this process" : "from another program");
        for (const qsizetype most : {1, 2, 5, 9}) {
            const ClipboardFiles read = Pasteboard::filesOf(data, most);
            EXPECT_EQ(read.urls, files.mid(0, most)) << "at most " << most;
            EXPECT_TRUE(read.cut);
        }
        EXPECT_EQ(Pasteboard::filesOf(data).urls, files);
    }
}

// Whether files can be pasted is asked at every change of a window's state and kept between
// changes: a write of this program or another's, through the toolkit, is seen at once.
TEST(Pasteboard, WhetherFilesCanBePastedFollowsEveryChangeOfTheClipboard) {
    Pasteboard& board = Pasteboard::general();
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/pasted.txt"));
    board.writeFileUrls({file});
    EXPECT_TRUE(board.canReadFileUrls());
    QGuiApplication::clipboard()->setText(QStringLiteral("only words"));
    EXPECT_FALSE(board.canReadFileUrls());
    auto* files = new QMimeData;
    files->setUrls({file});
    QGuiApplication::clipboard()->setMimeData(files);
    EXPECT_TRUE(board.canReadFileUrls());
    board.clear();
    EXPECT_FALSE(board.canReadFileUrls());
}

}  // namespace
