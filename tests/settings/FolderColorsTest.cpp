/*
 * These tests pin down how folder colours are read from typed text, stored per folder, and shown
 * as tinted folder icons. Colours go in through the store's set() and are checked through its
 * hex() and icon(), and also in the settings dictionary where they are kept as folder key to hex
 * text. Some tests write that dictionary directly to see how damaged values are read. The last
 * test follows a change into a real window, its tabs and its file list.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

#include "app/AppDelegate.h"
#include "chrome/Palette.h"
#include "chrome/TabView.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "settings/FolderColors.h"

namespace {

// QIcon has no equality operator, so icons are compared by what they paint. The transparent fill
// matters: a new QImage holds undefined pixels, which would make comparisons random.
QImage rendered(const QIcon& icon) {
    QImage image(20, 18, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, 20, 18));
    return image;
}

// Tells identity, not looks: copies of one QIcon share a cache key, while an identical icon built
// separately has another. It therefore relies on folderIcon() handing out copies of a single icon.
bool isSharedGlyph(const QIcon& icon) { return icon.cacheKey() == folderIcon().cacheKey(); }

class FolderColorsTest : public testing::Test {
protected:
    FolderColorsTest() {
        usePrivateHome();
        Defaults::resetForTesting();
    }
    // Bound before the constructor's body runs, so shared() is called ahead of usePrivateHome()
    // and the reset. A store that loaded its settings while being built would miss both.
    FolderColors& colors = FolderColors::shared();
};

TEST_F(FolderColorsTest, TypedTextIsAColourOnlyAsSixHexDigits) {
    // Outer white space and every # go, wherever they stand, and then exactly six ASCII hex digits
    // must remain. So "aa8#ce8" passes, but "aa8 ce8" keeps its inner space and fails. "0x1234"
    // has the right length but x is no digit, and the lone surrogate makes six units of which one
    // is not hex.
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {"aA8ce8", "#AA8CE8"},   {"  aA8ce8\n", "#AA8CE8"}, {"##aa8ce8", "#AA8CE8"}, {"aa8#ce8", "#AA8CE8"},
        {"\t#AA8CE8 ", "#AA8CE8"}, {"#XYZ123", std::nullopt}, {"#12345", std::nullopt}, {"1234567", std::nullopt},
        {"aa8 ce8", std::nullopt}, {"", std::nullopt},        {"＃ＡＡ８ＣＥ８", std::nullopt}, {"0x1234", std::nullopt},
        {QString(QChar(0xD800)) + "AA8CE", std::nullopt}, {QString(100000, u'a'), std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(FolderColors::normalize(text), expected) << text.toStdString();

    // This reading differs from normalize(): eight digits pass, and text that does not parse gives
    // black instead of no value.
    const QList<std::pair<QString, QColor>> colours = {
        {"#AA8CE8", QColor(0xAA, 0x8C, 0xE8)},
        {"aa8ce8", QColor(0xAA, 0x8C, 0xE8)},
        {"#12FFD65A", QColor(0xFF, 0xD6, 0x5A)},  // only the lowest 24 bits count
        {"#1FFFFFFFF", Qt::black},                // past 32 bits: does not parse
        {"#XYZ", Qt::black},
        {"", Qt::black},
        {" #AA8CE8", Qt::black},  // nothing is trimmed
    };
    for (const auto& [text, expected] : colours) EXPECT_EQ(FolderColors::color(text), expected) << text.toStdString();
}

TEST_F(FolderColorsTest, FoldersKeepTheirColourUnderEveryWayOfWritingTheirPath) {
    TestDir dir({"Photos/", "Work/", "Work/Sub/"});
    const QUrl photos = QUrl::fromLocalFile(dir.path("Photos"));
    colors.set("#AA8CE8", {photos});
    // Every spelling must reduce to the key under which the colour was set, including the trailing
    // slash and the dot segments.
    for (const QString& spelling : {dir.path("Photos/"), dir.path("Work/../Photos"), dir.path("./Photos"),
                                    dir.path("Photos/.")})
        EXPECT_EQ(colors.hex(QUrl::fromLocalFile(spelling)), "#AA8CE8") << spelling.toStdString();
    EXPECT_FALSE(colors.hex(QUrl::fromLocalFile(dir.path("Work"))).has_value());

    // One command colours several folders in one write, and taking the colour away leaves the
    // shared glyph itself.
    colors.set("#EF6B73", {QUrl::fromLocalFile(dir.path("Work")), QUrl::fromLocalFile(dir.path("Work/Sub"))});
    // Three entries: Photos from the first call, plus Work and Work/Sub. A call adds to what is
    // stored and does not replace it.
    EXPECT_EQ(Defaults::standard().dictionary(FolderColors::storageKey)->size(), 3);
    colors.set(std::nullopt, {photos});
    EXPECT_FALSE(colors.hex(photos).has_value());
    EXPECT_TRUE(isSharedGlyph(colors.icon(photos)));
    EXPECT_FALSE(isSharedGlyph(colors.icon(QUrl::fromLocalFile(dir.path("Work")))));

    // Nothing to change still writes the dictionary back as it is.
    const QVariantMap before = *Defaults::standard().dictionary(FolderColors::storageKey);
    colors.set("#000000", {});
    EXPECT_EQ(Defaults::standard().dictionary(FolderColors::storageKey), before);
}

TEST_F(FolderColorsTest, KeysKeepPhoneLocalAndByteNamedFoldersApart) {
    const QUrl phone("android://phone/Internal%20storage/DCIM?location=abc");
    const QUrl local = QUrl::fromLocalFile("/Internal storage/DCIM");
    // The key is the scheme and the decoded path. Host and query are dropped, so a different
    // location value still finds the same folder, and the prefix keeps the phone's path from
    // matching the equal local one.
    EXPECT_EQ(FolderColors::folderKey(phone), "android:/Internal storage/DCIM");
    EXPECT_EQ(FolderColors::folderKey(local), "/Internal storage/DCIM");
    EXPECT_EQ(FolderColors::folderKey(QUrl("android://phone/Internal%20storage/DCIM?location=other")),
              FolderColors::folderKey(phone));
    // A name of bytes that are not UTF-8 and a name that spells those bytes in text stay two folders.
    const QUrl bytes = urlFromNativePath(QByteArray("/tmp/caf\xe9"));
    // fromLocalFile() takes the percent sign literally, so this name really contains the
    // characters %E9, whereas the one above holds the single byte 0xE9.
    const QUrl spelled = QUrl::fromLocalFile("/tmp/caf%E9");
    EXPECT_NE(FolderColors::folderKey(bytes), FolderColors::folderKey(spelled));
    // U+FFFD is what a lossy UTF-8 decoding puts in place of the bad byte, so a key made that way
    // would merge these two folders.
    EXPECT_NE(FolderColors::folderKey(bytes), FolderColors::folderKey(QUrl::fromLocalFile("/tmp/caf\uFFFD")));

    colors.set("#58C9CF", {phone});
    EXPECT_EQ(colors.hex(phone), "#58C9CF");
    EXPECT_FALSE(colors.hex(local).has_value());
}

TEST_F(FolderColorsTest, AStoredValueOfAnotherShapeReadsAsNoColours) {
    const QUrl folder = QUrl::fromLocalFile("/srv/data");
    // The list even contains the folder's path, but only a dictionary counts.
    const QList<QVariant> damaged = {QVariant(QStringLiteral("#AA8CE8")), QVariant(QVariantList{"/srv/data"})};
    for (const QVariant& value : damaged) {
        Defaults::standard().setValue(FolderColors::storageKey, value);
        EXPECT_FALSE(colors.hex(folder).has_value());
        EXPECT_TRUE(isSharedGlyph(colors.icon(folder)));
    }
    // The next change starts from an empty dictionary.
    colors.set("#AA8CE8", {folder});
    EXPECT_EQ(Defaults::standard().dictionary(FolderColors::storageKey), QVariantMap({{"/srv/data", "#AA8CE8"}}));
}

// One entry that is not text costs that entry alone: the others still read, and a change
// writes them back.
TEST_F(FolderColorsTest, AnEntryThatIsNotTextIsSkippedAndTheOthersStay) {
    // Written past the store, so hex() has to pick it up without any call to set().
    Defaults::standard().setValue(FolderColors::storageKey,
                                  QVariantMap{{"/srv/data", "#AA8CE8"}, {"/srv/other", 12}, {"/srv/list", QVariantList{}}});
    EXPECT_EQ(colors.hex(QUrl::fromLocalFile("/srv/data")), "#AA8CE8");
    EXPECT_FALSE(colors.hex(QUrl::fromLocalFile("/srv/other")).has_value());
    // The write also drops the unreadable entries: of the three stored, only /srv/data survives,
    // joined by /srv/new.
    colors.set("#EF6B73", {QUrl::fromLocalFile("/srv/new")});
    EXPECT_EQ(Defaults::standard().dictionary(FolderColors::storageKey),
              QVariantMap({{"/srv/data", "#AA8CE8"}, {"/srv/new", "#EF6B73"}}));
}

TEST_F(FolderColorsTest, TheColouredGlyphIsTheFolderShapeInThreeShadesOfItsColour) {
    const QUrl folder = QUrl::fromLocalFile("/srv/data");
    colors.set("#6EAAED", {folder});
    const QIcon icon = colors.icon(folder);
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), folderIcon().actualSize(QSize(64, 64)));
    const QImage image = rendered(icon);
    const FolderColors::Shades shades = FolderColors::shades(QColor(0x6E, 0xAA, 0xED));
    // QColor keeps 16 bits per channel, so this is an exact comparison: red is 0.78 * 110 = 85.8,
    // and a shade already rounded to 86 would not be equal.
    EXPECT_EQ(shades.back, QColor::fromRgbF(0.78f * 0x6E / 255, 0.78f * 0xAA / 255, 0.78f * 0xED / 255));
    // The image holds 8 bits per channel, so 85.8 may come out as 85 or 86; one step either way is
    // allowed.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
    };
    // The tab at the top left, the front's strip of light, the front itself.
    EXPECT_TRUE(near(image.pixelColor(4, 3), shades.back)) << image.pixelColor(4, 3).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(10, 6), shades.strip)) << image.pixelColor(10, 6).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(10, 12), shades.front)) << image.pixelColor(10, 12).name().toStdString();
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST_F(FolderColorsTest, AChangeRedrawsTheFoldersOfEveryListedWindowAtOnce) {
    TestDir dir({"Photos/", "Work/", "note.txt"});
    Dialogs::startScript();
    AppDelegate delegate;
    delegate.install();
    auto* window = new Explorer(QUrl::fromLocalFile(dir.path()));
    delegate.adopt(window);
    window->newTab();
    window->navigate(QUrl::fromLocalFile(dir.path("Work")), true);
    // Puts the Work tab in the background, so the check below covers a tab that is not on display.
    window->activateTab(0);
    ASSERT_EQ(window->tabs.size(), 2);
    ExplorerTabView* workTab = window->tabViews.value(window->tabs[1].id);
    ASSERT_TRUE(workTab);
    EXPECT_TRUE(isSharedGlyph(workTab->titleButton->icon()));

    // No event loop runs between this call and the checks, so the tabs must be updated before
    // set() returns.
    colors.set("#AA8CE8", {QUrl::fromLocalFile(dir.path("Work"))});
    EXPECT_FALSE(isSharedGlyph(workTab->titleButton->icon())) << "the tab that is not active changes too";
    EXPECT_TRUE(isSharedGlyph(window->tabViews.value(window->tabs[0].id)->titleButton->icon()));
    // The file list asks the store for every folder it draws.
    int workRow = -1;
    // The row is looked up by name, so the test does not depend on the sort order. It does rely on
    // model rows matching the indexes of entries.
    for (int row = 0; row < window->entries.size(); ++row)
        if (window->entries[row].name() == "Work") workRow = row;
    ASSERT_GE(workRow, 0);
    const QIcon cell = window->table->model()->index(workRow, 0).data(Qt::DecorationRole).value<QIcon>();
    // Compared by pixels, as the cell and the store need not hand out the same icon object.
    EXPECT_EQ(rendered(cell), rendered(colors.icon(QUrl::fromLocalFile(dir.path("Work")))));
    Dialogs::stopScript();
}

}  // namespace
