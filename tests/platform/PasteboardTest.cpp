// How far the clipboard is read when only a few files are asked for.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "platform/Pasteboard.h"

namespace {

// Asked whether the clipboard holds files, the window reads one; a foreign clipboard holding only
// a long URI list is read only that far.
TEST(Pasteboard, ReadingAUriListStopsAtTheFilesAskedFor) {
    QByteArray list = "# a comment\r\nhttps://example.org/page\r\n\r\n";
    QList<QUrl> files;
    for (int i = 0; i < 5; ++i) {
        files.append(QUrl::fromLocalFile(QStringLiteral("/tmp/file %1.txt").arg(i)));
        list += files.last().toEncoded() + "\r\n";
    }
    QMimeData data;
    data.setData("text/uri-list", list + QByteArray(1, '\0'));
    data.setData("application/x-kde-cutselection", "1");
    for (const qsizetype most : {1, 2, 5, 9}) {
        const ClipboardFiles read = Pasteboard::filesOf(&data, most);
        EXPECT_EQ(read.urls, files.mid(0, most)) << "at most " << most;
        EXPECT_TRUE(read.cut);
    }
    EXPECT_EQ(Pasteboard::filesOf(&data).urls, files);
}

}  // namespace
