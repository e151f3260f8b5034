/*
 * Checks the rules for selecting tiles by key, click and typed name as plain functions on values,
 * without a view. iconNavigationKey and iconPress take a state of selected indices, focus, anchor
 * and control-focus flag and return an outcome holding the next state; press() chains several keys
 * by feeding each state into the next call. Type-select keeps its memory elsewhere, in the prefix
 * and time that TypeSelectRun holds between letters. The tables give a start, the input and the
 * full expected end state, so a rule that disturbs focus or anchor shows up even where the
 * selection is right. Drag-image and play-button frames are tested last.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

#include "common/QtPrinters.h"
#include "views/IconSelection.h"

namespace {

// Sets are compared as text so that a failure prints the indices. The text is longer than its
// opening brace once an index has been written, which is when a comma is due.
std::string describe(const IndexSet& set) {
    std::string text = "{";
    for (const int index : set) text += (text.size() > 1 ? "," : "") + std::to_string(index);
    return text + "}";
}

struct Key {
    IconKey key;
    bool toggle = false;
    bool extend = false;
    bool option = false;
};
Key plain(IconKey key) { return {key}; }
Key ctrl(IconKey key) { return {key, true}; }
Key shift(IconKey key) { return {key, false, true}; }

// Keys pressed one after the other, each applied as the canvas applies it.
IconSelectionState press(IconSelectionState state, const std::vector<Key>& keys, int count, IconSteps steps,
                         bool* lastUsed = nullptr) {
    for (const Key& key : keys) {
        const IconKeyOutcome outcome = iconNavigationKey(state, key.key, key.toggle, key.extend, key.option, count, steps);
        // Later keys overwrite the answer, so only the last one is reported, and an empty list of
        // keys leaves it untouched.
        if (lastUsed) *lastUsed = outcome.used;
        // A key that is not used belongs to the window, so the state stays as it was before it.
        if (outcome.used) state = outcome.state;
    }
    return state;
}

using I = IconKey;

// The cases run on 40 tiles, 0 to 39, and a step past either end is held there: Up from 2 would be
// -2 and gives 0, Page Down from 39 stays at 39.
TEST(IconKeys, MovesAndShiftExtensionFollowTheLayout) {
    // The three numbers are the horizontal, vertical and page steps, counted in tiles.
    const IconSteps grid{1, 4, 12};   // 4 columns, 3 rows a page
    const IconSteps list{10, 1, 10};  // List mode, 10 tiles a column
    // With neither focus nor selection, Left and Up start from the end and Right and Down land on
    // tile 0 without stepping. Page Down does step, from 0 to 12.
    const IconSelectionState none;
    // The usual state after a plain click: one tile selected, holding both focus and anchor.
    const auto at = [](int tile) { return IconSelectionState{{tile}, tile, tile, false}; };
    struct Case {
        const char* name;
        IconSteps steps;
        IconSelectionState start;
        std::vector<Key> keys;
        IndexSet selection;
        std::optional<int> focus;
        // Shift selects from the anchor to the focus and replaces the earlier range, so it can
        // shrink and cross over: with the anchor at 4, a focus going 5, 6, 5, 4, 3 ends with {3,
        // 4}. Ctrl+Shift joins the range to what was selected, so {0} becomes {0, 10, 11, 12}.
        // Without an anchor, the focus becomes it.
        std::optional<int> anchor;
        // Set once Ctrl moves the focus away from the selection. Ctrl+Down from 5 focuses 9 but
        // leaves {5} selected and the anchor at 5; Space then toggles the focused tile and moves
        // the anchor there. A plain arrow ends the mode and selects only the tile it reaches.
        bool controlFocus;
    };
    const Case cases[] = {
        {"grid: Down a row", grid, at(5), {plain(I::down)}, {9}, 9, 9, false},
        {"grid: Up a row", grid, at(5), {plain(I::up)}, {1}, 1, 1, false},
        {"grid: Right a tile", grid, at(5), {plain(I::right)}, {6}, 6, 6, false},
        {"grid: Up from the first row stops at 0", grid, at(2), {plain(I::up)}, {0}, 0, 0, false},
        {"grid: End then Page Down stays last", grid, at(2), {plain(I::end), plain(I::pageDown)}, {39}, 39, 39, false},
        {"grid: Page Up a page", grid, at(17), {plain(I::pageUp)}, {5}, 5, 5, false},
        {"list: Right a column", list, at(13), {plain(I::right)}, {23}, 23, 23, false},
        {"list: Left a column", list, at(13), {plain(I::left)}, {3}, 3, 3, false},
        {"list: Down a tile", list, at(13), {plain(I::down)}, {14}, 14, 14, false},
        {"list: Page Down a column", list, at(13), {plain(I::pageDown)}, {23}, 23, 23, false},
        {"first Left lands on the last tile", grid, none, {plain(I::left)}, {39}, 39, 39, false},
        {"first Up lands on the last tile", grid, none, {plain(I::up)}, {39}, 39, 39, false},
        {"first Right lands on the first tile", grid, none, {plain(I::right)}, {0}, 0, 0, false},
        {"first Down lands on the first tile", grid, none, {plain(I::down)}, {0}, 0, 0, false},
        {"first Page Down steps a page from the first", grid, none, {plain(I::pageDown)}, {12}, 12, 12, false},
        {"a selection without focus starts at its lowest", grid, {{6, 9}, {}, {}, false}, {plain(I::right)}, {7}, 7, 7,
         false},
        {"Ctrl+Down moves the focus alone", grid, at(5), {ctrl(I::down)}, {5}, 9, 5, true},
        {"Ctrl+Space then adds the focused tile", grid, at(5), {ctrl(I::down), ctrl(I::space)}, {5, 9}, 9, 9, true},
        {"in control focus a plain Space toggles too", grid, at(5),
         {ctrl(I::down), ctrl(I::space), ctrl(I::right), plain(I::space)}, {5, 9, 10}, 10, 10, true},
        {"Space again takes the tile out", grid, at(5), {ctrl(I::space)}, {}, 5, 5, true},
        {"Shift+Right twice from {4}", grid, at(4), {shift(I::right), shift(I::right)}, {4, 5, 6}, 6, 4, false},
        {"then Shift+Left three times", grid, at(4),
         {shift(I::right), shift(I::right), shift(I::left), shift(I::left), shift(I::left)}, {3, 4}, 3, 4, false},
        {"Ctrl+Shift joins the range to the selection", grid, {{0}, 10, 10, false},
         {{I::right, true, true}, {I::right, true, true}}, {0, 10, 11, 12}, 12, 10, false},
        {"Shift without an anchor ranges from the focus", grid, {{8}, 8, {}, false}, {shift(I::down)}, {8, 9, 10, 11, 12},
         12, 8, false},
        {"a plain arrow leaves control focus", grid, at(5), {ctrl(I::down), plain(I::right)}, {10}, 10, 10, false},
    };
    for (const Case& c : cases) {
        const IconSelectionState end = press(c.start, c.keys, 40, c.steps);
        EXPECT_EQ(describe(end.selection), describe(c.selection)) << c.name;
        EXPECT_EQ(end.focusIndex, c.focus) << c.name;
        EXPECT_EQ(end.anchorIndex, c.anchor) << c.name;
        EXPECT_EQ(end.controlFocusMode, c.controlFocus) << c.name;
    }
}

// A key reported as not used passes on, and one reported as used stops at the canvas even when it
// had nothing to do. On an empty list the state still names tile 5, which no longer exists there,
// and has to come back unchanged.
TEST(IconKeys, KeysTheCanvasLeavesToTheWindow) {
    const IconSelectionState at5{{5}, 5, 5, false};
    struct Case {
        const char* name;
        Key key;
        int count;
        bool used;
    };
    const Case cases[] = {
        {"Option with an arrow reaches the window", {I::right, false, false, true}, 20, false},
        {"a plain Space reaches the window", plain(I::space), 20, false},
        {"Shift+Space outside control focus too", shift(I::space), 20, false},
        {"a letter", plain(I::other), 20, false},
        {"an arrow on an empty list is used", plain(I::down), 0, true},
        {"Ctrl+Space on an empty list is used", ctrl(I::space), 0, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so the check passes only if press()
        // really wrote it.
        bool used = !c.used;
        const IconSelectionState end = press(at5, {c.key}, c.count, {1, 4, 12}, &used);
        EXPECT_EQ(used, c.used) << c.name;
        EXPECT_EQ(describe(end.selection), "{5}") << c.name << ": nothing changes";
    }
}

TEST(IconKeys, StepsComeFromTheLayoutAndTheVisibleHeight) {
    // Tiles 118 high with a gap of 4 in a 500-high view: 4 rows a page.
    EXPECT_EQ(iconSteps(2, 5, 9, 118, 4, 500.0).page, 20);
    // Down moves by a row, which is the 5 columns.
    EXPECT_EQ(iconSteps(2, 5, 9, 118, 4, 500.0).vertical, 5);
    // Without a visible height, 400 / 122 gives 3 whole rows, and 3 * 5 = 15.
    EXPECT_EQ(iconSteps(2, 5, 9, 118, 4, std::nullopt).page, 15) << "400 outside a scroll view";
    // No whole row of 604 fits into 300; without the minimum of one, Page Down would not move at
    // all.
    EXPECT_EQ(iconSteps(1, 2, 9, 600, 4, 300.0).page, 2) << "at least one row";
    // In List mode the visible height plays no part: 500 / 32 would allow 15 rows, but a page is
    // one column of 12, the same as a step to the side.
    const IconSteps list = iconSteps(5, 3, 12, 28, 4, 500.0);
    EXPECT_EQ(list.horizontal, 12);
    EXPECT_EQ(list.vertical, 1);
    EXPECT_EQ(list.page, 12);
}

TEST(IconClicks, SelectionRulesOfEveryKindOfClick) {
    // Control focus is on here, so the cases starting from this state show that a click turns it
    // off.
    const IconSelectionState three{{2, 3, 4}, 2, 2, true};
    struct Case {
        const char* name;
        IconSelectionState start;
        // Empty for a click on blank space. Without modifiers that clears selection and focus but
        // leaves the anchor at 2; with Shift or Ctrl it changes nothing in either.
        std::optional<int> tile;
        bool toggle, extend;
        // A count of 2 opens the tile only without modifiers; with Shift or Ctrl it selects as a
        // single click does.
        int clicks;
        IndexSet selection;
        std::optional<int> focus;
        // A plain click or Ctrl moves the anchor to the tile, Shift leaves it where it is. Where
        // Shift finds neither anchor nor focus, the range starts at the lowest selected tile and
        // the anchor stays empty, unlike with the arrow keys.
        std::optional<int> anchor;
        // False where the selection comes out as it was, such as a first press inside it.
        bool commit;
        // The tile a plain press inside the selection would reduce it to. Doing so at the press
        // would leave a drag with that one tile instead of all of them, so it waits.
        std::optional<int> pending;
        bool stops;
        std::optional<int> open;
    };
    const Case cases[] = {
        {"a plain click inside a selection keeps it until release", three, 3, false, false, 1, {2, 3, 4}, 3, 3, false, 3,
         false, {}},
        {"a plain click elsewhere selects that tile", three, 7, false, false, 1, {7}, 7, 7, true, {}, false, {}},
        {"a double-click inside a selection opens that tile alone", three, 3, false, false, 2, {3}, 3, 3, true, {}, false,
         3},
        {"Shift double-click opens nothing", three, 6, false, true, 2, {2, 3, 4, 5, 6}, 6, 2, true, {}, false, {}},
        {"Ctrl double-click opens nothing", three, 6, true, false, 2, {2, 3, 4, 6}, 6, 6, true, {}, false, {}},
        {"blank space clears and stops playback", three, {}, false, false, 1, {}, {}, 2, true, {}, true, {}},
        {"a double-click on blank space opens nothing", three, {}, false, false, 2, {}, {}, 2, true, {}, true, {}},
        {"Shift on blank space keeps the selection", three, {}, false, true, 1, {2, 3, 4}, 2, 2, false, {}, true, {}},
        {"Ctrl on blank space keeps the selection", three, {}, true, false, 1, {2, 3, 4}, 2, 2, false, {}, true, {}},
        {"Shift without anchor or focus ranges from the lowest", {{7}, {}, {}, false}, 3, false, true, 1,
         {3, 4, 5, 6, 7}, 3, {}, true, {}, false, {}},
        {"Shift+Ctrl adds the range", {{0, 7}, {}, 7, false}, 5, true, true, 1, {0, 5, 6, 7}, 5, 7, true, {}, false, {}},
        {"Ctrl on a selected tile takes it out and anchors there", three, 4, true, false, 1, {2, 3}, 4, 4, true, {},
         false, {}},
        {"Shift keeps the anchor", {{5}, 9, 5, false}, 8, false, true, 1, {5, 6, 7, 8}, 8, 5, true, {}, false, {}},
    };
    for (const Case& c : cases) {
        const IconPressOutcome outcome = iconPress(c.start, c.tile, c.toggle, c.extend, c.clicks);
        EXPECT_EQ(describe(outcome.state.selection), describe(c.selection)) << c.name;
        EXPECT_EQ(outcome.state.focusIndex, c.focus) << c.name;
        EXPECT_EQ(outcome.state.anchorIndex, c.anchor) << c.name;
        EXPECT_EQ(outcome.commit, c.commit) << c.name;
        EXPECT_EQ(outcome.pendingSingleClick, c.pending) << c.name;
        EXPECT_EQ(outcome.stopsPlayback, c.stops) << c.name;
        EXPECT_EQ(outcome.open, c.open) << c.name;
        // A press on a tile may begin a drag whatever the modifiers; one on blank space may not.
        EXPECT_EQ(outcome.mayDrag, c.tile.has_value()) << c.name;
        EXPECT_FALSE(outcome.state.controlFocusMode) << c.name << ": a click ends control focus";
    }
}

// The names of a folder, typed at with their event times.
struct TypeSelectRun {
    explicit TypeSelectRun(QStringList names) : names(std::move(names)) {}
    std::optional<int> type(const QString& text, double time) {
        // The matcher itself updates the prefix and the time of the last letter; this struct only
        // keeps them from one call to the next.
        const std::optional<int> match = typeSelectMatch(prefix, last, text, time, focus, int(names.size()),
                                                         [this](int index) { return names[index]; });
        // The focus moves only on a match, so a letter that finds nothing does not lose the place
        // the next search starts from.
        if (match) focus = match;
        return match;
    }
    QStringList names;
    QString prefix;
    double last = 0;
    std::optional<int> focus;
};

// Case and accents are dropped from both the names and the typed text, so either side may have
// them. A name stored as letter plus combining accent must fold to the same text as one with a
// single accented character.
TEST(TypeSelect, FoldsCaseAndAccentsInComposedForm) {
    EXPECT_EQ(typeSelectFold(QStringLiteral("\u00C9t\u00E9")), QStringLiteral("ete"));
    EXPECT_EQ(typeSelectFold(QStringLiteral("E\u0301te\u0301")), QStringLiteral("ete")) << "decomposed on disk";
    EXPECT_EQ(typeSelectFold(QStringLiteral("Na\u00EFve")), QStringLiteral("naive"));

    TypeSelectRun run({"alpha.txt", QStringLiteral("\u00C9cole.pdf"), "zeta"});
    EXPECT_EQ(run.type("e", 10), 1) << "a lower-case e finds a name that begins with a capital E acute";
    TypeSelectRun typedAccent({"alpha.txt", "Ecole.pdf"});
    EXPECT_EQ(typedAccent.type(QStringLiteral("\u00E9"), 10), 1) << "an accented letter finds the plain one";
    TypeSelectRun decomposed({"alpha", QStringLiteral("Cafe\u0301 menu.txt")});
    EXPECT_EQ(decomposed.type("c", 10), 1);
    // Shows that the letters form one run: a fresh search for \"a\" from tile 1 would wrap round
    // to \"alpha\" at 0, whereas \"ca\" stays.
    EXPECT_EQ(decomposed.type(QStringLiteral("a"), 10.1), 1);
    EXPECT_EQ(decomposed.type(QStringLiteral("f"), 10.2), 1);
    EXPECT_EQ(decomposed.type(QStringLiteral("\u00E9"), 10.3), 1) << "the prefix runs on past the accent";

    // Characters beyond the first plane, and names shown with replacement characters.
    TypeSelectRun odd({QStringLiteral("\uFFFD\uFFFDt.txt"), QStringLiteral("\U0001F600 a.txt"),
                       QStringLiteral("\U0001F600 b.txt")});
    // This character takes two QString units. It has to count as one, or typing it again would not
    // be seen as the same letter repeated.
    EXPECT_EQ(odd.type(QStringLiteral("\U0001F600"), 10), 1);
    EXPECT_EQ(odd.type(QStringLiteral("\U0001F600"), 10.2), 2) << "one character typed again steps on";
    // Ten seconds on, the old prefix is forgotten and the replacement character is searched for by
    // itself.
    EXPECT_EQ(odd.type(QStringLiteral("\uFFFD"), 20), 0);
}

TEST(TypeSelect, RunsTheirTimingAndRepeatedLetters) {
    // The expected matches are indices into this list: red 1, report 2, rose 3, rain 5 and rerun 6
    // share the r.
    const QStringList names{"apple", "red", "report", "rose", "zoo.txt", "rain", "rerun"};
    struct Step {
        QString text;
        // In seconds and passed in, so nothing waits. A gap of 0.5 continues a run and one of 0.9
        // ends it. The gap counts from the latest letter, not the first: in the zoo.txt case the
        // last text comes 0.9 after the z but only 0.2 after the o.
        double time;
        // A single letter looks past the focused tile, so r on report gives rose. A longer prefix
        // tries the focused tile first: \"re\" stays on report, but from rose it passes rain and
        // lands on rerun. One letter repeated steps on as if typed alone.
        std::optional<int> match;
    };
    struct Case {
        const char* name;
        std::optional<int> focus;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"r selects the next name after the focus", 2, {{"r", 10, 3}}},
        {"and wraps around to the top", 6, {{"r", 10, 1}}},
        {"r then e keeps the tile while it still fits", 1, {{"r", 10, 2}, {"e", 10.5, 2}}},
        {"r then e moves on when it does not", 2, {{"r", 10, 3}, {"e", 10.5, 6}}},
        {"r three times steps through the r names", 0, {{"r", 10, 1}, {"r", 10.3, 2}, {"r", 10.6, 3}}},
        {"upper and lower case are one repeated letter", 0, {{"r", 10, 1}, {"R", 10.3, 2}}},
        {"r, e, r looks for the three letters", 0, {{"r", 10, 1}, {"e", 10.2, 1}, {"r", 10.4, 6}}},
        {"r, e, p too", 0, {{"r", 10, 1}, {"e", 10.2, 1}, {"p", 10.4, 2}}},
        {"a pause starts a new run", 0, {{"r", 10, 1}, {"e", 10.9, {}}}},
        {"a letter no name begins with changes nothing", 0, {{"q", 10, {}}, {"u", 10.5, {}}}},
        {"and the next letter within the pause is added", 0, {{"z", 10, 4}, {"o", 10.5, 4}, {"o", 10.7, 4},
                                                              {".t", 10.9, 4}}},
        {"the extension is part of the name", 0, {{"zoo.", 10, 4}}},
    };
    for (const Case& c : cases) {
        // A new run for each case, so no prefix carries over from the one before.
        TypeSelectRun run(names);
        run.focus = c.focus;
        for (const Step& step : c.steps)
            EXPECT_EQ(run.type(step.text, step.time), step.match) << c.name << ", typing " << step.text.toStdString();
    }
    // With no names there is no tile to start from or wrap round to, and the answer is simply no
    // match.
    TypeSelectRun nothing({});
    EXPECT_EQ(nothing.type("a", 1), std::nullopt);
}

TEST(TypeSelect, OnlyPrintableCharactersTypeSelect) {
    // Control characters arrive as the text of keys such as Return, Tab and Escape, and a space
    // has its own meaning in the selection keys. One space inside other text is enough to refuse
    // all of it.
    for (const QString& text : {QString(), QString(" "), QString("\r"), QString("\t"), QString("\x7f"),
                                QString("\b"), QString("\x1b"), QString("a b")})
        EXPECT_FALSE(typeSelectCharacters(text)) << text.toStdString();
    for (const QString& text : {QString("a"), QString("R"), QString("\u00E9"), QString("."), QString("\u062A")})
        EXPECT_TRUE(typeSelectCharacters(text)) << text.toStdString();
}

TEST(IconDrags, PileImagesAndPlayButtonPlaces) {
    const QPointF press(100, 50);
    // The first image, 40 by 40, is centred on the press: 100 - 20 and 50 - 20.
    EXPECT_EQ(dragImageFrame(press, 0), QRectF(80, 30, 40, 40));
    // Each further image lies 3 right and 3 down, so the sixth is at 80 + 5 * 3 = 95. The pile
    // stops spreading there, however many tiles are dragged.
    EXPECT_EQ(dragImageFrame(press, 5), QRectF(95, 45, 40, 40));
    EXPECT_EQ(dragImageFrame(press, 6), dragImageFrame(press, 5)) << "the seventh stacks on the sixth";

    const QRectF large(30, 18, 64, 64);
    // The icon's centre is (62, 50), and half of 34 taken off gives (45, 33). The button's side
    // depends on the mode: 44 for extra large, 34 for large, 26 for medium and list.
    EXPECT_EQ(tilePlayButtonFrame(2, large), QRectF(45, 33, 34, 34)) << "centred on the large icon";
    EXPECT_EQ(tilePlayButtonSymbolSize(34), 30);
    EXPECT_EQ(tilePlayButtonFrame(1, QRectF(0, 0, 160, 160)), QRectF(58, 58, 44, 44));
    EXPECT_EQ(tilePlayButtonFrame(3, QRectF(0, 0, 48, 48)), QRectF(11, 11, 26, 26));
    const QRectF listIcon(18, 14, 20, 20);
    // The button is wider than the 20-pixel icon, so centring would push it out on the left. It is
    // centred only vertically, 24 - 13 = 11.
    EXPECT_EQ(tilePlayButtonFrame(5, listIcon), QRectF(18, 11, 26, 26)) << "left edges meet; 6 past the icon";
}

}  // namespace
