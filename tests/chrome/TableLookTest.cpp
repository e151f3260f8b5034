/*
 * Checks how table rows, cells, the pin badge and the header look by painting them and reading
 * single pixels or layout rectangles. Rows are tried twice: alone on a black image, where each
 * state is set by hand, and inside a tree view, where selection and keyboard focus supply the
 * state. Expected colours are built by laying translucent tints over black, so they must be
 * stacked in the order in which the widgets paint them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>

#include "chrome/Symbols.h"
#include "chrome/TableLook.h"
#include "ChromeTestSupport.h"

namespace {

// The image starts opaque black, so an unpainted pixel reads as black and translucent fills have a
// known base. The default point is the middle of the row, well away from its inset and outline.
QColor rowPixel(const WindowsRow& row, bool selected, bool emphasized, QPointF at = {100, 15}) {
    QImage image(200, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    row.paint(&painter, QRectF(0, 0, 200, 30), selected, emphasized);
    painter.end();
    return image.pixelColor(at.toPoint());
}

// A details table the way the window builds it: the row look under the cells.
class RowTable : public QTreeView {
public:
    RowTable() {
        prepareWindowsRowView(this);
        setItemDelegate(new ExplorerCellDelegate(this));
        setRootIsDecorated(false);
        setUniformRowHeights(true);
    }
    // Row numbers start at 0, so -1 matches no row and leaves the state off.
    int hoveredRow = -1;
    int keyboardFocusRow = -1;

protected:
    void drawRow(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        WindowsRow row;
        row.hovering = i.row() == hoveredRow;
        row.keyboardFocused = i.row() == keyboardFocusRow;
        // The row look has to be painted before the base class draws the cells, or the fill would
        // cover their text.
        row.paint(p, o.rect, selectionModel()->isSelected(i), windowsRowEmphasized(this));
        QTreeView::drawRow(p, o, i);
    }
};

}  // namespace

TEST(WindowsRow, FillsFollowHoverSelectionAndEmphasis) {
    const QColor black = Qt::black;
    // Fills stack: white at alpha 15 over black gives grey 15, while a selected and hovered row
    // gets white at alpha 10 over grey 59, about 67. With hoverEnabled off, the hovering flag
    // changes nothing, selected or not.
    struct Case { bool glass, hoverEnabled, hovering, selected, emphasized; QColor expected; const char* what; };
    const QColor plainSelected = QColor::fromRgbF(0.19f, 0.19f, 0.19f);
    const QColor plainEmphasized = QColor::fromRgbF(0.23f, 0.23f, 0.23f);
    const Case cases[] = {
        {false, true, false, false, false, black, "idle row draws nothing"},
        {false, true, true, false, false, over(QColor(255, 255, 255, 15), black), "hovered"},
        {false, false, true, false, false, black, "heading never hovers"},
        {false, true, false, true, false, plainSelected, "selected, not emphasized"},
        {false, true, false, true, true, plainEmphasized, "selected, emphasized"},
        {false, true, true, true, true, over(QColor(255, 255, 255, 10), plainEmphasized), "selected and hovered"},
        {false, false, true, true, false, plainSelected, "selected heading never hovers"},
        {true, true, false, true, true, over(QColor::fromRgbF(0.46f, 0.40f, 0.92f, 0.23f), black), "glass, emphasized"},
        {true, true, false, true, false, over(QColor::fromRgbF(0.46f, 0.40f, 0.92f, 0.13f), black), "glass, not emphasized"},
    };
    for (const Case& c : cases) {
        WindowsRow row;
        row.glassBackground = c.glass;
        row.hoverEnabled = c.hoverEnabled;
        row.hovering = c.hovering;
        const QColor seen = rowPixel(row, c.selected, c.emphasized);
        EXPECT_TRUE(near(seen, c.expected)) << c.what << ": " << seen.name().toStdString() << " expected "
                                            << c.expected.name().toStdString();
    }
}

TEST(WindowsRow, ShapeInsetOutlineAndFocusRing) {
    WindowsRow plain;
    // The shape is inset by 3 at the sides and 2 at top and bottom: 200 - 6 = 194 and 30 - 4 = 26.
    // Pixel (1, 15) lies outside it and stays black even when selected.
    EXPECT_EQ(plain.rowPath(QRectF(0, 0, 200, 30)).boundingRect(), QRectF(3, 2, 194, 26));
    EXPECT_EQ(rowPixel(plain, true, true, {1, 15}), QColor(Qt::black)) << "3 pixels of inset at the side";

    WindowsRow glass;
    glass.glassBackground = true;
    // Row 2 is the first line of the inset shape, where the outline runs, and row 15 shows the
    // fill alone.
    const QColor edge = rowPixel(glass, true, true, {100, 2});
    const QColor inside = rowPixel(glass, true, true, {100, 15});
    EXPECT_GT(edge.red(), inside.red()) << "a glass selection has a light outline";

    WindowsRow focused;
    focused.keyboardFocused = true;
    const QColor ring = rowPixel(focused, false, false, {100, 2});
    EXPECT_GT(ring.red(), 60) << "focus outline in muted along the top";
    // Focus without selection draws only the ring, so the middle keeps the background.
    EXPECT_EQ(rowPixel(focused, false, false, {100, 15}), QColor(Qt::black));
}

TEST(WindowsRow, TreeViewPaintsTheRowLookNotThePlatformBar) {
    // The model is declared before the table, so it is destroyed after the view that uses it.
    QStandardItemModel model(3, 2);
    for (int r = 0; r < 3; ++r) {
        model.setItem(r, 0, new QStandardItem(QString("name %1").arg(r)));
        model.setItem(r, 1, new QStandardItem("x"));
    }
    RowTable table;
    table.setModel(&model);
    table.resize(300, 150);
    table.setHeaderHidden(true);
    table.show();
    table.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.hoveredRow = 2;
    QApplication::processEvents();

    QImage image = renderOn(table.viewport());
    // Sampling near the right end of the second column avoids the short text at its left, and 8
    // pixels from the edge is still inside the row's 3-pixel inset.
    const auto rowCentreRight = [&](int row) {
        const QRect r = table.visualRect(model.index(row, 1));
        return image.pixelColor(r.right() - 8, r.center().y());
    };
    EXPECT_TRUE(near(rowCentreRight(0), Qt::black)) << rowCentreRight(0).name().toStdString();
    EXPECT_TRUE(near(rowCentreRight(2), over(QColor(255, 255, 255, 15), Qt::black)))
        << rowCentreRight(2).name().toStdString();

    // The selection is brighter while the table has the keyboard focus in the active window.
    struct Case { bool focused; float grey; };
    for (const Case c : {Case{true, 0.23f}, Case{false, 0.19f}}) {
        QApplication::setActiveWindow(&table);
        if (c.focused) table.setFocus(); else table.clearFocus();
        QApplication::processEvents();
        // This stops the test if the focus change did not take effect, since the colour comparison
        // below would then check the wrong state. The greys are the two plain selection fills from
        // the test above.
        ASSERT_EQ(windowsRowEmphasized(&table), c.focused);
        const QImage shot = renderOn(table.viewport());
        const QRect r = table.visualRect(model.index(1, 1));
        const QColor seen = shot.pixelColor(r.right() - 8, r.center().y());
        EXPECT_TRUE(near(seen, QColor::fromRgbF(c.grey, c.grey, c.grey))) << seen.name().toStdString();
    }
}

TEST(ExplorerCell, LayoutLeavesTheMarginsOfTheDesign) {
    // The margins add up along the row: with an image the text starts at 7 + 18 + 8 = 33 instead
    // of 8. It ends at 290, or at 260 when the accessory takes 12 + 18 more on the right.
    struct Case { bool image; bool accessory; int textLeft; int textRight; };
    const Case cases[] = {
        {false, false, 8, 300 - 10},
        {true, false, 7 + 18 + 8, 300 - 10},
        {true, true, 7 + 18 + 8, 300 - 12 - 18 - 10},
    };
    for (const Case& c : cases) {
        ExplorerCell cell("Documents", c.image ? symbol("folder") : QIcon(), std::nullopt, ink,
                          c.accessory ? new PinnedIndicator(symbol("pin.fill", muted)) : nullptr);
        cell.resize(300, 30);
        cell.show();
        const QRect text = cell.textRect();
        EXPECT_EQ(text.left(), c.textLeft) << c.image << c.accessory;
        // x() + width() gives the edge just past the text, whereas QRect::right() would be one
        // less.
        EXPECT_EQ(text.x() + text.width(), c.textRight) << c.image << c.accessory;
        if (c.image) {
            // The 18-pixel image is centred in the 30-pixel row: (30 - 18) / 2 = 6.
            EXPECT_EQ(cell.imageRect(), QRect(7, 6, 18, 18));
        }
        if (c.accessory) {
            EXPECT_EQ(cell.accessory()->geometry(), QRect(300 - 12 - 18, 6, 18, 18));
        }
    }
}

TEST(ExplorerCell, LongNameTruncatesInTheMiddleWithFullToolTip) {
    const QString name = "holiday-photos-from-the-summer-of-2019-final-edit.jpg";
    ExplorerCell cell(name, symbol("photo"), QColor(Qt::blue), muted);
    cell.resize(160, 30);
    // Eliding in the middle keeps both the start of the name and its file extension readable at
    // 160 pixels. The tool tip carries the full name.
    const QString shown = cell.content().shownText(cell.rect());
    EXPECT_TRUE(shown.startsWith("holi")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".jpg")) << shown.toStdString();
    EXPECT_NE(shown, name);
    EXPECT_EQ(cell.toolTip(), name);
}

TEST(PinnedIndicator, ClicksPassThrough) {
    PinnedIndicator badge(symbol("pin.fill", muted));
    // With this attribute Qt hands mouse events to the widget beneath, so a click on the badge
    // counts as a click on its cell.
    EXPECT_TRUE(badge.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(badge.size(), QSize(18, 18));
}

TEST(DarkHeader, DrawsTitlesFromTheModelUntruncatedInMuted) {
    QStandardItemModel model(1, 2);
    // The ampersand and the tag test that a title is taken literally, neither as a shortcut marker
    // nor as rich text.
    model.setHorizontalHeaderLabels({"Name & Date <i>", "Size"});
    DarkHeader header;
    header.setModel(&model);
    // QHeaderView does not let a section be smaller than its minimum, so the minimum is lowered
    // first to make sure 30 pixels is accepted.
    header.setMinimumSectionSize(10);
    header.resizeSection(0, 30);
    header.resizeSection(1, 200);
    header.resize(230, 34);
    header.show();
    QApplication::processEvents();
    EXPECT_EQ(header.sectionTitle(0), "Name & Date <i>");
    EXPECT_EQ(header.sectionTitle(1), "Size");

    const QImage image = renderOn(header.viewport());
    bool textBeyondFirstSection = false;
    // The first section ends at x = 30, so these columns belong to the second one. The rows cover
    // the band around the middle of the 34-pixel header.
    for (int x = 35; x < 60; ++x)
        for (int y = 9; y < 25; ++y) textBeyondFirstSection |= image.pixelColor(x, y).red() > 60;
    EXPECT_TRUE(textBeyondFirstSection) << "a long title runs past its section";

    const QColor fill = image.pixelColor(100, 3);
    EXPECT_TRUE(near(fill, over(DarkHeader::sectionFill(), Qt::black)));
    // The sections end at 30 + 200 = 230, which makes 229 the last column, where the divider is
    // drawn. It is translucent, so its expected colour is laid over the section fill, and that
    // over black.
    const QColor divider = image.pixelColor(229, 17);
    EXPECT_TRUE(near(divider, over(DarkHeader::dividerColor(), over(DarkHeader::sectionFill(), Qt::black))))
        << divider.name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(229, 3), over(DarkHeader::sectionFill(), Qt::black)))
        << "the divider leaves 6 pixels above";
}
