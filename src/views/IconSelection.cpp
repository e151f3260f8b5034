/*
 * Decides what a mouse press, a navigation key or typed text does to a tile selection, without
 * touching a widget. iconPress and iconNavigationKey copy the given state, change the copy and
 * return it with flags that tell the caller what to carry out, such as committing the selection or
 * revealing a tile. iconKeyOf and iconSteps prepare the key and the index distances for
 * iconNavigationKey. In both, the anchor is the fixed end of a range and the focus its moving end.
 * typeSelectMatch instead updates the caller's prefix and time in place. The last two functions
 * only compute rectangles.
 */
#include "views/IconSelection.h"

#include <QChar>
#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <cmath>

namespace {

// Both ends are included and may come in either order: 5 and 2 give 2, 3, 4, 5.
IndexSet range(int from, int to) {
    IndexSet tiles;
    auto hint = tiles.end();
    for (int index = std::min(from, to); index <= std::max(from, to); ++index) hint = tiles.insert(hint, index);
    return tiles;
}

IndexSet joined(IndexSet base, const IndexSet& more) {
    base.insert(more.begin(), more.end());
    return base;
}

bool isArrow(IconKey key) {
    return key == IconKey::left || key == IconKey::right || key == IconKey::up || key == IconKey::down;
}

// Case folded under the user's language, without the marks that accents leave once decomposed.
QString foldWithoutMarks(const QString& text) {
    // Decomposing splits an accented letter into its base and a nonspacing mark, which the loop
    // drops, so "É" becomes "e".
    const QString lowered = QLocale().toLower(text).toCaseFolded().normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(lowered.size());
    for (const char32_t scalar : QStringView(lowered).toUcs4())
        if (QChar::category(scalar) != QChar::Mark_NonSpacing) bare.append(QString::fromUcs4(&scalar, 1));
    // Composed again because some characters, such as Hangul syllables, decompose into parts that
    // are not marks and would otherwise stay split.
    return bare.normalized(QString::NormalizationForm_C);
}

// One letter typed again and again: every character of the run is its first, case aside.
bool repeatsOneLetter(const QString& prefix, const QString& first) {
    if (first.isEmpty()) return false;
    // The letter comes from the newest text, so "ab" is compared with "b" and fails, while "aAa"
    // passes. Accents still count here, though the name search ignores them. A letter may take
    // several code units, hence the steps of its own length.
    const QString letter = QLocale().toLower(first).toCaseFolded().normalized(QString::NormalizationForm_C);
    const QString folded = QLocale().toLower(prefix).toCaseFolded().normalized(QString::NormalizationForm_C);
    if (folded.size() % letter.size() != 0) return false;
    for (qsizetype at = 0; at < folded.size(); at += letter.size())
        if (QStringView(folded).mid(at, letter.size()) != letter) return false;
    return true;
}

// The first character of the typed text, a surrogate pair kept whole.
QString firstCharacter(const QString& text) {
    if (text.isEmpty()) return {};
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

}  // namespace

IconPressOutcome iconPress(const IconSelectionState& state, std::optional<int> tile, bool toggle, bool extend,
                           int clickCount) {
    IconPressOutcome outcome;
    outcome.state = state;
    // A click ends the Control navigation of the keyboard.
    outcome.state.controlFocusMode = false;
    if (!tile) {
        outcome.stopsPlayback = true;
        // A plain press on empty space clears selection and focus but leaves the anchor; with a
        // modifier held the selection survives.
        if (!toggle && !extend) {
            outcome.state.selection.clear();
            outcome.state.focusIndex.reset();
            outcome.commit = true;
        }
        return outcome;
    }
    const int i = *tile;
    outcome.mayDrag = true;
    if (extend) {
        // The press does not move an existing anchor, so repeated range presses measure from the
        // same tile: with anchor 4, pressing 7 selects 4 to 7, and then pressing 2 selects 2 to 4.
        const int anchor = state.anchorIndex ? *state.anchorIndex
                           : state.focusIndex ? *state.focusIndex
                                              : lowestIndex(state.selection).value_or(i);
        outcome.state.selection = toggle ? joined(state.selection, range(anchor, i)) : range(anchor, i);
        outcome.state.focusIndex = i;
        outcome.commit = true;
    } else if (toggle) {
        // erase returns how many it removed, so zero means the tile was not selected and has to be
        // added.
        if (!outcome.state.selection.erase(i)) outcome.state.selection.insert(i);
        outcome.state.anchorIndex = i;
        outcome.state.focusIndex = i;
        // There is no commit here, and the tile is handed back as pending. A second click fails
        // the clickCount test and falls to the last branch, which reduces the selection to this
        // tile before it is opened.
        outcome.commit = true;
    } else if (state.selection.size() >= 2 && state.selection.count(i) && clickCount == 1) {
        // The whole selection stays, so that it can be dragged; release settles it.
        outcome.state.anchorIndex = i;
        outcome.state.focusIndex = i;
        outcome.pendingSingleClick = i;
    } else {
        outcome.state.anchorIndex = i;
        outcome.state.selection = {i};
        outcome.state.focusIndex = i;
        outcome.commit = true;
    }
    if (clickCount == 2 && !toggle && !extend) outcome.open = i;
    return outcome;
}

IconKey iconKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Left: return IconKey::left;
    case Qt::Key_Right: return IconKey::right;
    case Qt::Key_Up: return IconKey::up;
    case Qt::Key_Down: return IconKey::down;
    case Qt::Key_Home: return IconKey::home;
    case Qt::Key_End: return IconKey::end;
    case Qt::Key_PageUp: return IconKey::pageUp;
    case Qt::Key_PageDown: return IconKey::pageDown;
    case Qt::Key_Space: return IconKey::space;
    default: return IconKey::other;
    }
}

// The results are index distances for a sideways move, an up or down move and a page. In List mode
// the neighbour to the side is a whole column away and the one below is the next index; in a grid
// it is the reverse.
IconSteps iconSteps(int mode, int columns, int rowsPerColumn, double cellHeight, double gap,
                    std::optional<double> visibleHeight) {
    columns = std::max(1, columns);
    rowsPerColumn = std::max(1, rowsPerColumn);
    if (mode == 5) return {rowsPerColumn, 1, rowsPerColumn};
    const double height = visibleHeight.value_or(400);
    // Only whole rows count, so paging does not skip a partly visible one: 600 high with a pitch
    // of 106 gives 5 rows, or 20 tiles in 4 columns.
    const double rows = std::floor(height / std::max(1.0, cellHeight + gap));
    // The cap keeps the product with columns within int, and a view lower than one row still pages
    // by one.
    const int rowsPerPage = rows >= 1 ? int(std::min(rows, 1e9 / columns)) : 1;
    return {1, columns, rowsPerPage * columns};
}

// An outcome left unused lets the caller offer the key elsewhere. In an empty folder navigation
// keys are still marked used, but change nothing.
IconKeyOutcome iconNavigationKey(const IconSelectionState& state, IconKey key, bool toggle, bool extend, bool option,
                                 int count, IconSteps steps) {
    IconKeyOutcome outcome;
    outcome.state = state;
    if (option) return outcome;
    if (key == IconKey::space) {
        // Space toggles only while Control navigation is on (or with Control held); a plain
        // Space is left to the window.
        if (!toggle && !state.controlFocusMode) return outcome;
        outcome.used = true;
        if (count <= 0) return outcome;
        const int target = state.focusIndex ? *state.focusIndex : lowestIndex(state.selection).value_or(0);
        if (!outcome.state.selection.erase(target)) outcome.state.selection.insert(target);
        outcome.state.controlFocusMode = true;
        outcome.state.anchorIndex = target;
        outcome.state.focusIndex = target;
        outcome.commit = true;
        return outcome;
    }
    if (key == IconKey::other) return outcome;
    outcome.used = true;
    if (count <= 0) return outcome;
    const int last = count - 1;
    const bool backwards = key == IconKey::left || key == IconKey::up;
    const int current = state.focusIndex ? *state.focusIndex
                        : !state.selection.empty() ? *state.selection.begin()
                        : backwards ? last
                                    : 0;
    // Steps are added in 64 bits: a page of a huge grid must not wrap around.
    qint64 target = current;
    switch (key) {
    case IconKey::left: target -= steps.horizontal; break;
    case IconKey::right: target += steps.horizontal; break;
    case IconKey::up: target -= steps.vertical; break;
    case IconKey::down: target += steps.vertical; break;
    case IconKey::home: target = 0; break;
    case IconKey::end: target = last; break;
    case IconKey::pageUp: target -= steps.page; break;
    case IconKey::pageDown: target += steps.page; break;
    default: break;
    }
    // The first arrow with nothing focused or selected lands on an end instead of stepping.
    if (!state.focusIndex && state.selection.empty() && isArrow(key)) target = backwards ? last : 0;
    // Movement stops at the ends instead of wrapping. Among 10 tiles in 4 columns, Down from 7
    // aims at 11 and lands on 9, and Up from 2 lands on 0.
    const int t = int(std::clamp<qint64>(target, 0, last));

    // Only the focus moves and nothing is committed; a later Space toggles the tile it rests on.
    if (toggle && !extend) {
        outcome.state.focusIndex = t;
        outcome.state.controlFocusMode = true;
    } else if (!extend) {
        outcome.state.anchorIndex = t;
        outcome.state.controlFocusMode = false;
        outcome.state.selection = {t};
        outcome.state.focusIndex = t;
        outcome.commit = true;
    } else {
        // A missing anchor becomes the tile the move started from and is stored, so further steps
        // grow the same range: from 3, two extended Rights select 3 to 4, then 3 to 5.
        const int anchor = state.anchorIndex.value_or(current);
        outcome.state.anchorIndex = anchor;
        outcome.state.controlFocusMode = false;
        outcome.state.selection = toggle ? joined(state.selection, range(anchor, t)) : range(anchor, t);
        outcome.state.focusIndex = t;
        outcome.commit = true;
    }
    outcome.reveal = t;
    return outcome;
}

QString typeSelectFold(const QString& text) { return foldWithoutMarks(text.normalized(QString::NormalizationForm_C)); }

bool typeSelectCharacters(const QString& text) {
    if (text.isEmpty()) return false;
    // One control, format or space character refuses the whole text, so Return, Escape and Space
    // never join a typed run.
    for (const char32_t scalar : QStringView(text).toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format || QChar::isSpace(scalar) ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

std::optional<int> typeSelectMatch(QString& prefix, double& lastTime, const QString& text, double timestamp,
                                   std::optional<int> focus, int count, const std::function<QString(int)>& name) {
    const bool continuing = timestamp - lastTime < typeSelectPause;
    // Prefix and time are stored before the search, so a letter that matches nothing still belongs
    // to the run and narrows what follows.
    prefix = continuing ? prefix + text : text;
    lastTime = timestamp;
    const QString first = firstCharacter(text);
    const bool repeating = repeatsOneLetter(prefix, first);
    const QString needle = typeSelectFold(repeating ? first : prefix);
    // Several different letters in one run keep the focused tile while its name still fits.
    int start = focus ? *focus + 1 : 0;
    if (continuing && !repeating) start = focus.value_or(0);
    if (count <= 0) return std::nullopt;
    // A start equal to count is fine, since the modulo turns it into 0; the clamp also absorbs a
    // focus beyond a list that has shrunk.
    start = std::clamp(start, 0, count);
    for (int k = 0; k < count; ++k) {
        const int index = (start + k) % count;
        if (typeSelectFold(name(index)).startsWith(needle)) return index;
    }
    return std::nullopt;
}

QRectF dragImageFrame(QPointF press, int k) {
    // Each further image sits 3 lower and further right, and those past the sixth share its place.
    // For a press at 100, 100, k = 2 starts at 86, 86.
    const int m = std::clamp(k, 0, 5);
    return {press.x() - 20 + 3 * m, press.y() - 20 + 3 * m, 40, 40};
}

QRectF tilePlayButtonFrame(int mode, const QRectF& iconSquare) {
    const double side = mode == 1 ? 44 : mode == 2 ? 34 : 26;
    // In modes 1 to 3 the button is centred on the icon; elsewhere it starts at the icon's left
    // edge. On the 20-wide List icon the 26-wide button reaches 6 past the right and 3 above and
    // below.
    const double x = mode <= 3 ? iconSquare.center().x() - side / 2 : iconSquare.left();
    return {x, iconSquare.center().y() - side / 2, side, side};
}
