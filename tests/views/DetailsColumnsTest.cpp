/*
 * Pins down how the details table picks, orders and sizes its columns, and what of that reaches
 * the next window. The tests store settings or act on a live header, then read the result back
 * through shownColumns and section. Settings live outside the windows, so a second Explorer on the
 * same folder stands for a later launch. Where values must be stored before start-up, a test
 * clears the settings and writes them before constructing its window, since ExplorerFixture comes
 * with one already open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>

#include "chrome/ControlBuilders.h"
#include "explorer/ExplorerFixture.h"
#include "views/ExplorerColumns.h"

namespace {

// The titles of the shown columns, in on-screen order.
QStringList shownColumns(const Explorer& window) {
    // A QHeaderView section has a logical index, fixed for its column, and a visual index, which
    // changes when the column is moved. The loop walks visual positions but looks titles up by
    // logical index, so explorerColumns() must follow the model's column order.
    const QHeaderView* header = window.table->header();
    QStringList titles;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) titles.append(explorerColumns()[logical].title);
    }
    return titles;
}

int section(const QString& key) { return FileTableModel::columnOf(key); }

QAction* menuItem(QMenu& menu, const QString& title) {
    for (QAction* item : menu.actions())
        if (item->text() == title) return item;
    return nullptr;
}

// The stored list and the screen differ in order: the introduction appends dimensions to the
// stored keys, while the header shows it third. At start-up the list settles which columns are
// visible, not where they stand.
TEST(DetailsColumns, AFirstLaunchShowsFiveColumnsAndIntroducesDimensionsOnce) {
    ExplorerFixture f({"a.txt"});
    EXPECT_EQ(shownColumns(*f.window), QStringList({"Name", "Date modified", "Dimensions", "Type", "Size"}));
    EXPECT_EQ(Defaults::standard().stringList("details.visibleColumns.v1"),
              QStringList({"name", "modified", "kind", "size", "dimensions"}));
    EXPECT_EQ(Defaults::standard().boolValue("details.dimensionsIntroduced.v1"), true);
    const QHeaderView* header = f.window->table->header();
    EXPECT_EQ(header->height(), 34);
    EXPECT_EQ(header->sectionSize(section("modified")), 200);
    EXPECT_EQ(header->sectionSize(section("dimensions")), 155);

    // Hidden afterwards, it stays hidden: the introduction happens once.
    QAction toggle;
    // toggleColumn takes the column key from the action's data, so a bare action can stand in for
    // a menu item.
    toggle.setData(QStringLiteral("dimensions"));
    f.window->toggleColumn(&toggle);
    Explorer later(QUrl::fromLocalFile(f.dir.path()));
    EXPECT_EQ(shownColumns(later), QStringList({"Name", "Date modified", "Type", "Size"}));
}

// The introduced flag is absent here, so opening the window appends dimensions to the two stored
// keys. No layout is stored, so the default order puts it between Name and Size.
TEST(DetailsColumns, AListStoredBeforeTheIntroductionGainsDimensions) {
    usePrivateHome();
    Defaults::resetForTesting();
    Defaults::standard().setStringList("details.visibleColumns.v1", {"name", "size"});
    TestDir dir({"a.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(Defaults::standard().stringList("details.visibleColumns.v1"), QStringList({"name", "size", "dimensions"}));
    EXPECT_EQ(shownColumns(window), QStringList({"Name", "Dimensions", "Size"}));
}

TEST(DetailsColumns, AStoredListWithStrangeKeysStillShowsName) {
    usePrivateHome();
    Defaults::resetForTesting();
    Defaults::standard().setStringList("details.visibleColumns.v1", {"size", "bogus", "size", ""});
    // With the flag already set the introduction is skipped; otherwise Dimensions would be added
    // as in the test above.
    Defaults::standard().setBool("details.dimensionsIntroduced.v1", true);
    TestDir dir({"a.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(shownColumns(window), QStringList({"Name", "Size"}));
}

TEST(DetailsColumns, ToggledColumnsOrderAndWidthsReachTheNextWindow) {
    ExplorerFixture f({"a.txt"});
    QHeaderView* header = f.window->table->header();
    // Moving Size to position 1 gives Name, Size, Date modified, Dimensions, Type. Hiding Date
    // modified and showing Date created, which stands last, leaves the list expected below.
    header->moveSection(header->visualIndex(section("size")), 1);
    header->resizeSection(section("kind"), 250);
    QAction item;
    item.setData(QStringLiteral("modified"));
    f.window->toggleColumn(&item);
    item.setData(QStringLiteral("created"));
    f.window->toggleColumn(&item);
    EXPECT_EQ(Defaults::standard().stringList("details.visibleColumns.v1"),
              QStringList({"name", "size", "dimensions", "kind", "created"}))
        << "the list follows the on-screen order";
    // Closes the first window before the second opens, so the order and the width of 250 have to
    // come from the stored settings.
    f.window.reset();

    Explorer later(QUrl::fromLocalFile(f.dir.path()));
    EXPECT_EQ(shownColumns(later), QStringList({"Name", "Size", "Dimensions", "Type", "Date created"}));
    EXPECT_EQ(later.table->header()->sectionSize(section("kind")), 250);
    EXPECT_EQ(later.table->header()->sectionSize(section("created")), 200);

    // Shown again, a hidden column comes back at its width.
    item.setData(QStringLiteral("modified"));
    later.toggleColumn(&item);
    EXPECT_EQ(later.table->header()->sectionSize(section("modified")), 200);
}

// The layout is read entry by entry. The first size entry sets place and width, with 1e12 held to
// 8000, and the later one with 120 is ignored. The unknown key and the bare 42 are skipped, -5 is
// raised to 85, and a width given as text becomes the default 200. Dimensions is visible but not
// in the layout, so it follows the listed columns.
TEST(DetailsColumns, AKeptLayoutThatMakesNoSenseIsReadAsFarAsItGoes) {
    usePrivateHome();
    Defaults::resetForTesting();
    Defaults::standard().setList(
        "Tarnwell.DetailsColumns.v1",
        {QVariantMap{{"key", "size"}, {"width", 1e12}}, QVariantMap{{"key", "nothing"}, {"width", 300}},
         QVariantMap{{"key", "size"}, {"width", 120}}, QVariantMap{{"key", "kind"}, {"width", -5}},
         QVariantMap{{"key", "modified"}, {"width", "wide"}}, QVariant(42), QVariantMap{{"key", "name"}, {"width", 400}}});
    TestDir dir({"a.txt"});
    Explorer window(QUrl::fromLocalFile(dir.path()));
    const QHeaderView* header = window.table->header();
    EXPECT_EQ(shownColumns(window), QStringList({"Size", "Type", "Date modified", "Name", "Dimensions"}));
    EXPECT_EQ(header->sectionSize(section("size")), 8000) << "held to a sane width";
    EXPECT_EQ(header->sectionSize(section("kind")), 85) << "never below the column's minimum";
    EXPECT_EQ(header->sectionSize(section("modified")), 200) << "not a number: the default";
}

TEST(DetailsColumns, NameTakesTheWidthTheOthersLeave) {
    ExplorerFixture f({"a.txt"});
    ASSERT_TRUE(f.showOnScreen());
    f.window->resize(1600, 600);
    QCoreApplication::processEvents();
    const QHeaderView* header = f.window->table->header();
    const auto othersWidth = [&] {
        int sum = 0;
        for (int logical = 1; logical < header->count(); ++logical)
            if (!header->isSectionHidden(logical)) sum += header->sectionSize(logical);
        return sum;
    };
    const int available = f.window->table->viewport()->width();
    // Makes sure that more than the minimum of 355 is left for Name; otherwise the next check
    // would meet the minimum, not the remainder.
    ASSERT_GT(available, 355 + othersWidth());
    EXPECT_EQ(header->sectionSize(0), available - othersWidth());
    QAction item;
    item.setData(QStringLiteral("kind"));
    f.window->toggleColumn(&item);
    EXPECT_EQ(header->sectionSize(0), available - othersWidth()) << "a hidden column's room goes to Name";
    // With Type hidden, Date modified at 200 and Dimensions at 155 leave at most 700 - 355 = 345
    // before Size takes its part, so Name stops at 355.
    f.window->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(0), 355) << "a narrow table scrolls rather than squeeze Name";
}

TEST(DetailsColumns, TheColumnsMenuShowsAndSwitchesColumns) {
    ExplorerFixture f({"a.txt"});
    Explorer& w = *f.window;
    std::unique_ptr<QMenu> menu(w.columnsMenu(nullptr));
    EXPECT_EQ(menu->title(), "Columns");
    QStringList titles;
    for (QAction* item : menu->actions()) titles.append(item->isSeparator() ? "-" : item->text());
    EXPECT_EQ(titles, QStringList({"Name", "Date modified", "Dimensions", "Type", "Size", "Date created", "-",
                                   "Size columns to fit"}));
    EXPECT_TRUE(menuItem(*menu, "Name")->isChecked());
    EXPECT_FALSE(menuItem(*menu, "Name")->isEnabled());
    EXPECT_FALSE(menuItem(*menu, "Date created")->isChecked());
    EXPECT_TRUE(menuItem(*menu, "Size columns to fit")->isEnabled());

    menuItem(*menu, "Date created")->trigger();
    menuItem(*menu, "Name")->trigger();
    EXPECT_EQ(shownColumns(w), QStringList({"Name", "Date modified", "Dimensions", "Type", "Size", "Date created"}));
    QAction stray;
    stray.setData(7);
    w.toggleColumn(&stray);
    stray.setData(QStringLiteral("no such column"));
    w.toggleColumn(&stray);
    EXPECT_EQ(shownColumns(w).size(), 6) << "an item without a column key does nothing";

    w.setViewMode(5);
    menu.reset(w.columnsMenu(nullptr));
    EXPECT_FALSE(menuItem(*menu, "Size columns to fit")->isEnabled()) << "only the details view fits columns";
}

TEST(DetailsColumns, DimensionsNeitherSortsNorShowsTextYet) {
    ExplorerFixture f({"photo.png", "folder/"});
    QFile::resize(f.dir.path("photo.png"), 0);
    f.window->refresh();
    Explorer& w = *f.window;
    FileTableModel* rows = w.table->rows();
    const auto text = [&](const QString& name, const QString& key) {
        return rows->index(f.rowOf(name), section(key)).data().toString();
    };
    EXPECT_EQ(text("photo.png", "dimensions"), "\u2014");
    EXPECT_EQ(text("folder", "dimensions"), "");
    EXPECT_EQ(text("photo.png", "size"), "0 bytes") << "a zero-byte file has a size, a folder none";
    // Works on a copy, so the window's own entry keeps its dates. Missing dates read as a dash,
    // while columnText gives nothing for dimensions, although the table cell of the same photo
    // shows a dash.
    Entry undated = w.entries[f.rowOf("photo.png")];
    undated.modified.reset();
    undated.created.reset();
    EXPECT_EQ(w.columnText(undated, "modified"), "\u2014");
    EXPECT_EQ(w.columnText(undated, "created"), "\u2014");
    EXPECT_EQ(w.columnText(undated, "dimensions"), "");

    // Dimensions is refused as a sort key: sortKey stays name and the indicator goes back to Name.
    // Size is accepted right after, so the refusal does not block later sorting.
    w.table->header()->setSortIndicator(section("dimensions"), Qt::DescendingOrder);
    EXPECT_EQ(w.sortKey, "name");
    EXPECT_EQ(w.table->header()->sortIndicatorSection(), section("name")) << "the indicator stays where the order is";
    w.table->header()->setSortIndicator(section("size"), Qt::AscendingOrder);
    EXPECT_EQ(w.sortKey, "size");
}

TEST(DetailsColumns, SizeColumnsToFitMeasuresEveryRowInTheDetailsViewOnly) {
    ExplorerFixture f({"a.txt", "a rather long name that needs room to be read in full.txt"});
    Explorer& w = *f.window;
    QHeaderView* header = w.table->header();
    // Expected widths are the widest text in this font plus padding: 28 for ordinary columns,
    // which are at least 85 wide, and 48 for Name.
    const QFontMetrics metrics(systemFont(12));
    w.setViewMode(2);
    w.autosizeColumns();
    EXPECT_EQ(header->sectionSize(section("kind")), 160) << "nothing happens outside the details view";
    w.setViewMode(6);
    w.autosizeColumns();
    const int widestKind = std::max({metrics.horizontalAdvance("Type"), metrics.horizontalAdvance(w.entries[0].kind),
                                     metrics.horizontalAdvance(w.entries[1].kind)});
    EXPECT_EQ(header->sectionSize(section("kind")), std::max(85, widestKind + 28));
    EXPECT_EQ(header->sectionSize(section("dimensions")), std::max(85, metrics.horizontalAdvance("Dimensions") + 28))
        << "a column without cell text is as wide as its title";
    // Name's section takes the width the others leave, so its fitted width is read from nameWidth,
    // not from the section size.
    auto* explorerHeader = qobject_cast<ExplorerHeaderView*>(header);
    ASSERT_TRUE(explorerHeader);
    EXPECT_EQ(explorerHeader->nameWidth,
              metrics.horizontalAdvance("a rather long name that needs room to be read in full.txt") + 48);
}

}  // namespace
