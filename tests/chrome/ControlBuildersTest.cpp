/*
 * Builds labels, buttons, tooltips and rows with the control builders and reads back their
 * properties, geometry and pixels. The layout tests show a row and run the event loop before
 * measuring, because positions are settled only then. The builders return bare pointers, so a test
 * either holds the result in a unique_ptr or hands it to a parent widget. The fake window plays
 * the target of a button: it receives the hover registration and counts the clicks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QTest>

#include "common/PaintCounter.h"
#include "chrome/ControlBuilders.h"
#include "chrome/FlatButton.h"
#include "ChromeTestSupport.h"

namespace {

// Stands in for the main window: receives the buttons it is the target of.
class FakeWindow : public QWidget, public HoverRegistry {
public:
    // The set drops a destroyed button by itself, so there is no matching call to unregister one.
    void registerHoverButton(FlatButton* button) override { hoverButtons.insert(button); }
    void noteClick() { ++clicks; }
    HoverButtonSet hoverButtons;
    int clicks = 0;
};

}  // namespace

TEST(Label, ShowsPlainTextInTheGivenPixelSizeAndColour) {
    struct Case { QString text; int size; QColor colour; };
    const Case cases[] = {
        {"Documents", 13, ink},
        {"Tom & Jerry <b>.txt", 12, muted},
        {"QUICK ACCESS", 10, accent},
    };
    for (const Case& c : cases) {
        // The first row equals the builder's defaults, size 13 and ink, so it is built from the
        // text alone to test them; the other rows pass size and colour explicitly.
        TextLabel* made = c.size == 13 && c.colour == ink ? label(c.text) : label(c.text, c.size, c.colour);
        std::unique_ptr<TextLabel> owner(made);
        EXPECT_EQ(made->font().pixelSize(), c.size) << c.text.toStdString();
        EXPECT_EQ(made->textColor(), c.colour) << c.text.toStdString();
        // Plain format keeps the <b> in the second row's file name from being read as markup, so
        // the shown text must equal the input, ampersand included.
        EXPECT_EQ(made->textFormat(), Qt::PlainText);
        EXPECT_EQ(made->textInteractionFlags(), Qt::NoTextInteraction);
        EXPECT_EQ(made->shownText(), c.text);
    }
}

TEST(Label, ElidedLabelKeepsBothEndsOfALongName) {
    std::unique_ptr<TextLabel> made(label("a-very-long-file-name-that-cannot-fit-in-the-cell.txt", 12));
    // Eliding in the middle drops characters from the centre, so both the start of the name and
    // its extension survive in 120 pixels.
    made->setElideMode(Qt::ElideMiddle);
    made->resize(120, 20);
    const QString shown = made->shownText();
    EXPECT_TRUE(shown.startsWith("a-")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".txt")) << shown.toStdString();
    // U+2026 is the single ellipsis character that stands for the dropped part, not three dots.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST(PlainToolTip, MarkupLikeNamesShowLiterally) {
    QWidget widget;
    setPlainToolTip(&widget, "New tab · Ctrl+T");
    EXPECT_EQ(widget.toolTip(), "New tab · Ctrl+T");
    setPlainToolTip(&widget, "<b>bold</b>.txt");
    // Qt displays a tooltip that looks like markup as rich text, so such a name has to be stored
    // escaped. Checking with contains leaves room for markup around the escaped name.
    EXPECT_TRUE(widget.toolTip().contains("&lt;b&gt;bold&lt;/b&gt;.txt")) << widget.toolTip().toStdString();
}

TEST(Button, SizesFollowTitleSymbolAndWidth) {
    struct Case { QString title; QString symbolName; int width; bool imageExpected; int expectedWidth; int height; };
    const QFontMetrics metrics(systemFont(12));
    // The expected width is 16 for the symbol, 4 for the gap, the measured title and 24 of
    // padding. The Storage row has no symbol and so lacks the first 20. Measuring with the
    // button's own font keeps the numbers right whatever font is installed.
    const int newWidth = 16 + 4 + metrics.horizontalAdvance("New  ⌄") + 24;
    const Case cases[] = {
        {"", "xmark", 34, true, 34, 30},
        {"", "chevron.left", 24, true, 24, 30},
        {"", "no.such.symbol", 34, false, 34, 30},
        {"New  ⌄", "plus.circle", 34, true, newWidth, 32},
        {"Storage", "", 34, false, metrics.horizontalAdvance("Storage") + 24, 32},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FlatButton> made(button(c.title, c.symbolName, nullptr, {}, c.width));
        const std::string name = (c.title + "/" + c.symbolName).toStdString();
        // An unknown symbol name leaves the icon null, yet the button keeps the size it would have
        // with a symbol.
        EXPECT_EQ(made->icon().isNull(), !c.imageExpected) << name;
        EXPECT_EQ(made->font().pixelSize(), 12) << name;
        EXPECT_EQ(made->controlHeight(), c.height) << name;
        EXPECT_EQ(made->sizeHint().height(), c.height) << name;
        EXPECT_EQ(made->height(), c.height) << name;
        // Without a title the width argument fixes both minimum and maximum. With a title it has
        // no effect: the New row passes 34 but must come out as wide as its content.
        if (c.title.isEmpty()) {
            EXPECT_EQ(made->minimumWidth(), c.width) << name;
            EXPECT_EQ(made->maximumWidth(), c.width) << name;
        } else {
            EXPECT_EQ(made->sizeHint().width(), c.expectedWidth) << name;
        }
        // Without a focus policy, a click on a button leaves the keyboard focus where it was.
        EXPECT_EQ(made->focusPolicy(), Qt::NoFocus) << name;
    }
}

TEST(Button, FeedbackDecidesMarginsHeightAndTitleChangesDoNot) {
    std::unique_ptr<FlatButton> made(button("Documents", "folder"));
    const int padded = made->sizeHint().width();
    made->setTitle("Documents!");
    EXPECT_EQ(made->controlHeight(), 32) << "a new title keeps the height constant";
    // The first title is put back because the width depends on the text, and the next comparison
    // is to be about the padding alone.
    made->setTitle("Documents");
    made->setFeedback(FlatButton::Feedback::tabLabel);
    EXPECT_EQ(made->controlHeight(), 30);
    EXPECT_EQ(made->sizeHint().width(), padded - 24);
    made->setFeedback(FlatButton::Feedback::standard);
    EXPECT_EQ(made->controlHeight(), 32);

    // A minimum width larger than the content decides the size hint.
    made->setMinimumWidth(400);
    EXPECT_EQ(made->sizeHint().width(), 400);
}

TEST(Button, TitleIsPlainTextWithoutMnemonic) {
    std::unique_ptr<FlatButton> made(button("Salt & Pepper", ""));
    // The title is kept apart from the button's own Qt text, where an ampersand would mark a
    // mnemonic. The accessible name therefore has to come from the title as well.
    EXPECT_EQ(made->title(), "Salt & Pepper");
    EXPECT_EQ(made->accessibleName(), "Salt & Pepper");
    EXPECT_TRUE(made->text().isEmpty()) << "no text means no mnemonic shortcut";
    EXPECT_TRUE(made->shortcut().isEmpty());
}

TEST(Button, FillFollowsFlagsInOrderOfPrecedence) {
    using F = FlatButton::Feedback;
    // The rows fix the precedence: a disabled button or a feedback that never fills gives 0, then
    // pressed gives 10/255, hovering 15/255 and on 0.06. The disabled row sets all three flags and
    // still expects 0.
    struct Case { F feedback; bool enabled, pressed, hovering, on; qreal alpha; const char* what; };
    const Case cases[] = {
        {F::standard, true, false, false, false, 0, "idle"},
        {F::standard, true, false, true, false, 15.0 / 255, "hovered"},
        {F::standard, true, true, true, false, 10.0 / 255, "pressed beats hovered"},
        {F::standard, true, false, false, true, 0.06, "on"},
        {F::standard, true, false, true, true, 15.0 / 255, "hovered beats on"},
        {F::standard, false, true, true, true, 0, "disabled shows nothing"},
        {F::tabLabel, true, true, true, true, 0, "tab label never fills"},
        {F::disclosure, true, false, true, false, 0, "disclosure never fills"},
        {F::tabClose, true, false, true, false, 15.0 / 255, "tab close fills"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FlatButton> made(button("", "xmark"));
        made->setFeedback(c.feedback);
        // This has to come before setChecked, which Qt ignores on a button that is not checkable.
        made->setCheckable(true);
        made->setChecked(c.on);
        made->setEnabled(c.enabled);
        made->setHovering(c.hovering);
        // setDown gives the pressed state without a mouse event and without emitting a click.
        made->setDown(c.pressed);
        EXPECT_DOUBLE_EQ(made->fillAlpha(), c.alpha) << c.what;
    }
}

TEST(Button, FillIsPaintedWhereTheFeedbackSays) {
    QWidget host;
    host.resize(60, 40);
    FlatButton* standard = button("", "");
    FlatButton* close = button("", "");
    close->setFeedback(FlatButton::Feedback::tabClose);
    for (FlatButton* b : {standard, close}) {
        b->setParent(&host);
        b->move(0, 0);
        b->setHovering(true);
        const QImage image = renderOn(b);
        // White at 15/255 over black gives 15 in each colour channel, far enough from bare black
        // for the tolerance of 2 to tell them apart.
        const QColor hovered = over(QColor::fromRgbF(1, 1, 1, 15.0f / 255), Qt::black);
        EXPECT_TRUE(near(image.pixelColor(17, 15), hovered)) << "centre";
        // Column 2 lies inside the 4 pixel side inset of the tab close fill, so only the standard
        // button may be lit there.
        const bool cornerFilled = near(image.pixelColor(2, 15), hovered);
        EXPECT_EQ(cornerFilled, b == standard) << "a tab's close button fills only inside 4 by 3";
        b->hide();
    }
}

TEST(Button, HoverRegistrationFollowsTheTargetAndIsWeak) {
    FakeWindow window;
    QObject other;
    FlatButton* registered = button("", "plus", &window, &FakeWindow::noteClick);
    // A plain QObject is no HoverRegistry, so this button has nowhere to register.
    std::unique_ptr<FlatButton> notRegistered(button("", "plus", &other, [] {}));
    registered->setParent(&window);
    EXPECT_TRUE(window.hoverButtons.contains(registered));
    EXPECT_FALSE(window.hoverButtons.contains(notRegistered.get()));
    EXPECT_FALSE(notRegistered->hovering());

    registered->click();
    EXPECT_EQ(window.clicks, 1);

    // Deleting a child also removes it from its parent, so the window does not free it again.
    delete registered;
    EXPECT_EQ(window.hoverButtons.count(), 0) << "the set forgets destroyed buttons";
}

TEST(Button, HoverChangeRepaintsOnlyWhenItChanges) {
    PaintCounter counter;
    std::unique_ptr<FlatButton> made(button("", "plus"));
    made->show();
    QApplication::processEvents();
    // The filter goes in after the paint caused by showing the button, so the count starts at
    // zero.
    made->installEventFilter(&counter);

    struct Step { bool hovering; int paintsAfter; };
    // Each value is set twice; the repeat must leave the count where it was.
    const Step steps[] = {{true, 1}, {true, 1}, {false, 2}, {false, 2}};
    for (const Step& s : steps) {
        made->setHovering(s.hovering);
        // A repaint is only scheduled by the change, so events must run before the count is read.
        QApplication::processEvents();
        EXPECT_EQ(made->hovering(), s.hovering);
        EXPECT_EQ(counter.paints, s.paintsAfter) << "after hovering = " << s.hovering;
    }
}

TEST(Builders, SpacerPushesTheNextViewToTheEnd) {
    QWidget* first = button("", "plus");
    QWidget* last = button("", "xmark");
    std::unique_ptr<QWidget> row(stack({first, spacer(), last}));
    row->resize(400, 40);
    row->show();
    QApplication::processEvents();
    EXPECT_EQ(first->x(), 0);
    // QRect::right() is x + width - 1, hence 399 in a row 400 wide.
    EXPECT_EQ(last->geometry().right(), 399);
    EXPECT_EQ(first->y(), (40 - 30) / 2) << "centred vertically";
}

TEST(Builders, PaddedInsetsAndCentres) {
    QWidget* inner = stack({button("Sort", ""), spacer(), button("", "gearshape")});
    std::unique_ptr<QWidget> box(padded(inner, 48, 16));
    box->resize(300, 48);
    box->show();
    QApplication::processEvents();
    EXPECT_EQ(box->height(), 48);
    EXPECT_EQ(inner->x(), 16);
    EXPECT_EQ(inner->geometry().right(), 300 - 16 - 1);
    // The titled button makes the inner row 32 high, which leaves 8 pixels above it in the 48
    // pixel box.
    EXPECT_EQ(inner->y(), (48 - 32) / 2);
}

TEST(Builders, SeparatorIsAThinLine) {
    std::unique_ptr<QWidget> line(separator());
    EXPECT_EQ(line->maximumHeight(), 1);
}
