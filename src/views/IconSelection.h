#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <set>

// The selection rules of the icon canvas as plain functions: what a click, a navigation key or
// a typed letter does to the selection, the focus tile and the anchor of Shift ranges. The
// canvas applies the outcome; tests reach the rules without a window.

// Selected tiles by index, lowest first.
using IndexSet = std::set<int>;
// The lowest selected tile, none in an empty selection.
inline std::optional<int> lowestIndex(const IndexSet& set) {
    return set.empty() ? std::nullopt : std::optional<int>(*set.begin());
}

struct IconSelectionState {
    IndexSet selection;
    std::optional<int> focusIndex;
    std::optional<int> anchorIndex;
    // The focus moves apart from the selection (Control navigation, Space toggles).
    bool controlFocusMode = false;
};

// What one press of the left button does. Toggle is Control or Meta, extend is Shift.
struct IconPressOutcome {
    IconSelectionState state;
    // The selection (with the focus) is stored and announced; otherwise only the focus moved.
    bool commit = false;
    // A plain press inside a selection of two or more: the selection shrinks to this tile at
    // release, unless a drag starts first.
    std::optional<int> pendingSingleClick;
    // A press on blank space stops the inline audio and video.
    bool stopsPlayback = false;
    // A press on a tile may start a drag; one on blank space never does.
    bool mayDrag = false;
    std::optional<int> open;
};
IconPressOutcome iconPress(const IconSelectionState& state, std::optional<int> tile, bool toggle, bool extend,
                           int clickCount);

// The canvas's own keys.
enum class IconKey { left, right, up, down, home, end, pageUp, pageDown, space, other };
IconKey iconKeyOf(int qtKey);

// How far the arrow and page keys move: List runs column by column, every other mode row by row.
struct IconSteps {
    int horizontal = 1;
    int vertical = 1;
    int page = 1;
};
// `visibleHeight` is the height of the scroll view's visible area (none outside a scroll view).
IconSteps iconSteps(int mode, int columns, int rowsPerColumn, double cellHeight, double gap,
                    std::optional<double> visibleHeight);

struct IconKeyOutcome {
    bool used = false;
    bool commit = false;  // the new selection is stored and announced; otherwise only the focus moved
    IconSelectionState state;
    std::optional<int> reveal;  // the tile to bring into view; a navigation also ends a type-select run
};
// A key pressed on a canvas of `count` tiles. Option (Alt) leaves every key to the owner.
IconKeyOutcome iconNavigationKey(const IconSelectionState& state, IconKey key, bool toggle, bool extend, bool option,
                                 int count, IconSteps steps);

// Type-select: the letters typed in quick succession pick the next tile whose name begins with
// them; one letter typed again and again steps through the names that begin with it.
inline constexpr double typeSelectPause = 0.85;  // seconds between keys that keep a run going
// Names and typed text compared without case and accents, in composed form: "é" matches "e".
QString typeSelectFold(const QString& text);
// Whether typed characters may start or extend a run: present, with no control character and no
// white space (Space, Return, Tab and Delete never type-select).
bool typeSelectCharacters(const QString& text);
// One key of a run: updates `prefix` and `lastTime`, and answers the tile to select (none when
// no name matches). `name(i)` is the file name of tile i, extension included.
std::optional<int> typeSelectMatch(QString& prefix, double& lastTime, const QString& text, double timestamp,
                                   std::optional<int> focus, int count, const std::function<QString(int)>& name);

// Dragging tiles: the square of the k-th dragged tile's image around the press point: the first six fan out by 3
// pixels each, the rest stack on the sixth.
QRectF dragImageFrame(QPointF press, int k);

// The play button of a media tile: its frame over the tile's icon square in a view mode (centred
// on the square in the three large icon modes, else on its left edge), and its symbol size.
QRectF tilePlayButtonFrame(int mode, const QRectF& iconSquare);
inline double tilePlayButtonSymbolSize(double side) { return side - 4; }
