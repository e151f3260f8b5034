/*
 * Checks which icon an item of the explorer gets, from the choice of icon theme, through the
 * family of a MIME type, to the emblem laid over a link. The earlier tests call the icon functions
 * directly on tables of cases or on entries filled in by hand. The last one makes real links,
 * refreshes a window and compares what its views show. Pictures are compared as rendered images,
 * and cacheKey() is compared where the very same icon must come back.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QSet>

#include <unistd.h>

#include "ExplorerFixture.h"
#include "chrome/Palette.h"
#include "explorer/Entry.h"
#include "explorer/FileIcons.h"
#include "views/ExplorerIconView.h"

namespace {

QImage picture(const QIcon& icon, int side = 64) { return icon.pixmap(side, side).toImage(); }

TEST(FileIcons, TheDesktopsThemeWinsAndOursFillsIn) {
    const QSet<QString> all = {"breeze-dark", "breeze", "Adwaita", "Papirus"};
    // With breeze-dark absent the choice moves on to breeze. With both absent Adwaita can still
    // fill in, as the last case shows: Papirus is installed and wins, and Adwaita becomes its
    // fallback.
    const QSet<QString> lightOnly = {"breeze", "Adwaita"};
    struct Case {
        QString desktop;
        QSet<QString> installed;
        QString theme;
        QString fallback;
    } cases[] = {
        {"", all, "breeze-dark", ""},
        {"hicolor", all, "breeze-dark", ""},
        {"Papirus", all, "Papirus", "breeze-dark"},
        {"Adwaita", all, "Adwaita", "breeze-dark"},
        {"Gone", all, "breeze-dark", ""},
        {"", lightOnly, "breeze", ""},
        {"Papirus", {"Adwaita", "Papirus"}, "Papirus", "Adwaita"},
    };
    for (const Case& c : cases) {
        // The lookup is answered from the case's own set, so the outcome doesn't depend on the
        // themes of the machine running the test. "hicolor" and "Gone" are not in the set, and
        // both give breeze-dark with an empty fallback.
        const IconThemeChoice choice = chooseIconTheme(c.desktop, [&](const QString& name) { return c.installed.contains(name); });
        EXPECT_EQ(choice.theme, c.theme) << c.desktop.toStdString();
        EXPECT_EQ(choice.fallback, c.fallback) << c.desktop.toStdString();
    }
}

TEST(FileIcons, FamiliesOfTypes) {
    const std::pair<const char*, IconFamily> cases[] = {
        {"image/png", IconFamily::image},
        {"audio/mpeg", IconFamily::audio},
        {"video/mp4", IconFamily::video},
        {"text/plain", IconFamily::text},
        {"text/x-c++src", IconFamily::text},
        {"application/zip", IconFamily::archive},
        {"application/x-compressed-tar", IconFamily::archive},
        {"application/pdf", IconFamily::document},
        {"application/vnd.oasis.opendocument.text", IconFamily::document},
        {"application/octet-stream", IconFamily::generic},
        {"", IconFamily::generic},
    };
    for (const auto& [type, family] : cases) EXPECT_EQ(iconFamily(type), family) << type;
}

// Every type gets a picture: from the theme when it has one, else drawn; each family's drawn
// picture is its own.
TEST(FileIcons, EveryTypeHasAPicture) {
    for (const char* type : {"image/png", "application/pdf", "text/x-c++src", "audio/ogg", "application/x-tarnwell-unknown", ""})
        EXPECT_FALSE(iconForType(type).pixmap(18, 18).isNull()) << type;
    // Raw pixels serve as the key: equal drawings collapse into one, so two families sharing a
    // picture would leave 6 here instead of 7. QByteArray copies the bytes, which therefore
    // outlive the image of each round.
    QSet<QByteArray> pictures;
    for (IconFamily family : {IconFamily::generic, IconFamily::image, IconFamily::audio, IconFamily::video,
                              IconFamily::text, IconFamily::archive, IconFamily::document}) {
        const QImage image = drawnIcon(family).pixmap(18, 18).toImage();
        pictures.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(pictures.size(), 7);

    Entry folder;
    folder.directory = true;
    folder.url = QUrl::fromLocalFile("/tmp/x");
    EXPECT_EQ(iconForEntry(folder).cacheKey(), folderIcon().cacheKey()) << "a folder is the program's own glyph";
}

// The mark goes on the lower left corner and leaves the rest of the picture as it was, at the
// small size of a row and the large size of a tile alike.
TEST(FileIcons, TheLinkEmblemMarksTheLowerLeftCorner) {
    const QIcon base = drawnIcon(IconFamily::text);
    const QIcon marked = withLinkEmblem(base);
    // At 18 the half is 9, so the upper right square starts at (9, 0) and must be untouched, while
    // the lower left one starts at (0, 9) and must differ.
    for (const int side : {18, 64, 256}) {
        const QImage plain = picture(base, side), linked = picture(marked, side);
        ASSERT_EQ(linked.size(), plain.size()) << side;
        EXPECT_EQ(linked.copy(side / 2, 0, side / 2, side / 2), plain.copy(side / 2, 0, side / 2, side / 2)) << side;
        EXPECT_NE(linked.copy(0, side / 2, side / 2, side / 2), plain.copy(0, side / 2, side / 2, side / 2)) << side;
    }
    EXPECT_EQ(withLinkEmblem(base).cacheKey(), marked.cacheKey()) << "one marked icon per picture";

    Entry link;
    link.url = QUrl::fromLocalFile("/tmp/notes.txt");
    // Rendered before the flag is set, since the same entry is then turned into a link and next
    // into a link to a folder.
    const QImage unmarked = picture(iconForEntry(link));
    link.symlink = true;
    EXPECT_NE(picture(iconForEntry(link)), unmarked);
    link.directory = true;
    EXPECT_EQ(picture(iconForEntry(link)), picture(withLinkEmblem(folderIcon()))) << "a link to a folder too";
}

// Where the user sees a link's icon: the details list, the icon views and the details pane; a
// link whose target is gone is marked as well.
TEST(FileIcons, LinksShowTheEmblemInTheListTheTilesAndTheDetailsPane) {
    ExplorerFixture f({"a.txt"});
    ASSERT_EQ(symlink("a.txt", QFile::encodeName(f.dir.path("link.txt")).constData()), 0);
    ASSERT_EQ(symlink("gone.txt", QFile::encodeName(f.dir.path("dangling.txt")).constData()), 0);
    Explorer& w = *f.window;
    w.refresh();
    ASSERT_EQ(f.shownNames().size(), 3);
    const auto entry = [&](const QString& name) { return w.entries[f.rowOf(name)]; };
    const auto rowIcon = [&](const QString& name) {
        return w.table->rows()->index(f.rowOf(name), 0).data(Qt::DecorationRole).value<QIcon>();
    };
    const QImage plain = picture(rowIcon("a.txt"));
    const QImage marked = picture(withLinkEmblem(rowIcon("a.txt")));
    // If the emblem changed nothing at this size, the comparisons below would pass without proving
    // anything.
    ASSERT_NE(plain, marked);
    EXPECT_EQ(picture(rowIcon("link.txt")), marked);
    EXPECT_EQ(picture(rowIcon("dangling.txt")), marked);

    w.setViewMode(1);
    ExplorerIconCanvas& canvas = *w.iconView->fileCanvas;
    EXPECT_EQ(picture(canvas.icon(entry("link.txt"))), marked);
    EXPECT_EQ(picture(canvas.icon(entry("a.txt"))), plain);

    w.setViewMode(6);
    w.toggleDetails();
    const auto detailsPicture = [&](const QString& name) {
        f.select({name});
        w.updateDetails();
        return w.detailsImage->pixmap().toImage();
    };
    EXPECT_NE(detailsPicture("link.txt"), detailsPicture("a.txt"));
    // Image equality includes the size, so the pane's picture must also be as large as the one
    // picture() renders at its default side.
    EXPECT_EQ(detailsPicture("link.txt"), picture(withLinkEmblem(rowIcon("a.txt"))));
}

}  // namespace
