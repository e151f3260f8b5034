/*
 * Paints and measures a button without a bezel, and keeps a list of such buttons that sheds
 * destroyed ones when read. Setters store their value and ask for a repaint; those that can change
 * the size also make the layout measure again. Measuring and painting both start from the width of
 * the title as shown, so hiding the title changes margins, height hint and drawing together.
 * Painting lays down the fill, then the focus ring, then the icon and title.
 */
#include "chrome/FlatButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "chrome/GlassChrome.h"
#include "chrome/Palette.h"

namespace {

constexpr int iconSide = 16;
constexpr int iconTitleGap = 4;
constexpr int titleMargin = 12;  // on each side of a padded title

}  // namespace

FlatButton::FlatButton(QWidget* parent) : QAbstractButton(parent), titleColour(ink) {
    // Clicking a toolbar button must not take the keyboard focus from the file list.
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(iconSide, iconSide));
    connect(this, &QAbstractButton::toggled, this, [this] { updateAppearance(); });
}

void FlatButton::setTitle(const QString& title) {
    // Commands set their titles at every change of the window's state: the same title asks
    // the window for no new layout.
    if (titleText == title) return;
    titleText = title;
    setAccessibleName(title);
    contentsChanged();
}

void FlatButton::setTitleColor(const QColor& colour) {
    titleColour = colour;
    update();
}

void FlatButton::setContentAlignment(Qt::Alignment contentAlignment) {
    alignment = contentAlignment;
    update();
}

void FlatButton::setTitleElideMode(Qt::TextElideMode mode) {
    elide = mode;
    update();
}

void FlatButton::setContentOpacity(qreal value) {
    if (qFuzzyCompare(opacity, value)) return;
    opacity = value;
    update();
}

void FlatButton::setFeedback(Feedback feedback) {
    feedbackKind = feedback;
    // A height nobody has set stays unset, and sizeHint() alone proposes one. Otherwise the kind
    // just stored picks 32 or 30 through hasPaddedTitle(), so the assignment above must come
    // first.
    if (heightConstant) setControlHeight(hasPaddedTitle() ? 32 : 30);
    updateGeometry();
    updateAppearance();
}

void FlatButton::setControlHeight(int height) {
    heightConstant = height;
    setFixedHeight(height);
}

void FlatButton::setHovering(bool hovering) {
    if (hover == hovering) return;
    hover = hovering;
    updateAppearance();
}

bool FlatButton::hasPaddedTitle() const {
    return feedbackKind == Feedback::standard && !shownTitle().isEmpty();
}

QString FlatButton::shownTitle() const {
    // A button without a symbol would show nothing at all: it keeps its title.
    return showsTitle || icon().isNull() ? titleText : QString();
}

void FlatButton::setTitleShown(bool shown) {
    // Hiding twice must stop here: a second pass would save the minimum width of 0 over the one
    // kept for the title.
    if (showsTitle == shown) return;
    showsTitle = shown;
    if (!shown) {
        // sizeHint() never goes below minimumWidth(), so with a minimum of 90 a lone 16-pixel
        // symbol would still take 90. Setting the minimum aside lets it fall to 34.
        keptMinimumWidth = minimumWidth();
        setMinimumWidth(0);
    } else {
        setMinimumWidth(keptMinimumWidth);
    }
    contentsChanged();
}

int FlatButton::titledWidth() const {
    // Measures the full title even while it is hidden. A 60-pixel title beside a 16-pixel icon
    // gives 16 + 4 + 60 = 80, and 104 with the margins of a standard button.
    int width = naturalWidth(titleText);
    if (feedbackKind == Feedback::standard && !titleText.isEmpty()) width += 2 * titleMargin;
    return std::max(width, showsTitle ? minimumWidth() : keptMinimumWidth);
}

qreal FlatButton::fillAlpha() const {
    if (!isEnabled() || feedbackKind == Feedback::tabLabel || feedbackKind == Feedback::disclosure) return 0;
    // The first match wins, so a checked button still reacts to the pointer. Pressing lowers the
    // alpha from about 0.059 (hover) to 0.039.
    if (pressed()) return 10.0 / 255.0;
    if (hover) return 15.0 / 255.0;
    if (isChecked()) return 0.06;
    return 0;
}

QRectF FlatButton::fillRect() const {
    const QRectF bounds = rect();
    // A 24 by 22 button gets a 16 by 16 square.
    if (feedbackKind == Feedback::tabClose) return bounds.adjusted(4, 3, -4, -3);
    return bounds;
}

void FlatButton::updateAppearance() {
    update();
}

void FlatButton::contentsChanged() {
    updateGeometry();
    update();
}

int FlatButton::naturalWidth(const QString& title) const {
    int width = title.isEmpty() ? 0 : fontMetrics().horizontalAdvance(title);
    if (!icon().isNull()) width += iconSize().width() + (title.isEmpty() ? 0 : iconTitleGap);
    return width;
}

QSize FlatButton::sizeHint() const {
    int width = naturalWidth() + (hasPaddedTitle() ? 2 * titleMargin : 0);
    // A symbol whose title is hidden widens from 16 to 34; a button that has no title at all keeps
    // its icon's width unless its minimum is larger.
    if (shownTitle().isEmpty() && !titleText.isEmpty()) width = std::max(width, symbolOnlyWidth);
    width = std::max(width, minimumWidth());
    return QSize(width, hasPaddedTitle() ? 32 : 30);
}

QSize FlatButton::minimumSizeHint() const {
    return sizeHint();
}

void FlatButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) updateAppearance();
    // The title's width depends on the font, so the layout has to measure again.
    if (event->type() == QEvent::FontChange) contentsChanged();
}

void FlatButton::paintContent(QPainter& painter, const QRect& area) const {
    // Capping the width makes content that is too wide start at the left edge of the area. With an
    // area of 100 from x = 0 and content of 60, x is 20 centred, 0 left and 40 right; the + 1 is
    // there because QRect::right() lies one pixel inside the edge.
    const int width = std::min(naturalWidth(), area.width());
    int x = area.x() + (area.width() - width) / 2;
    if (alignment & Qt::AlignLeft) x = area.x();
    if (alignment & Qt::AlignRight) x = area.right() + 1 - width;
    QColor colour = titleColour;
    // Dims the title only; the icon gets its disabled look from QIcon::Disabled below.
    if (!isEnabled()) colour.setAlphaF(colour.alphaF() * 0.35f);
    painter.setOpacity(opacity);
    if (!icon().isNull()) {
        const QRect iconRect(x, area.y() + (area.height() - iconSize().height()) / 2, iconSize().width(),
                             iconSize().height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += iconSize().width() + iconTitleGap;
    }
    if (const QString title = shownTitle(); !title.isEmpty()) {
        painter.setPen(colour);
        painter.setFont(font());
        const QRect textRect(x, area.y(), area.right() + 1 - x, area.height());
        const bool fits = fontMetrics().horizontalAdvance(title) <= textRect.width();
        const QString shown = fits ? title : fontMetrics().elidedText(title, elide, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal alpha = fillAlpha();
    if (alpha > 0) {
        QPainterPath path;
        path.addRoundedRect(fillRect(), ExplorerCorners::item, ExplorerCorners::item);
        painter.fillPath(path, QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)));
    }
    // Only a button that takes the focus (an alert's) ever has it: the ring tells which one Space
    // and Return press.
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(fillRect().adjusted(1, 1, -1, -1), ExplorerCorners::item, ExplorerCorners::item);
        painter.setPen(QPen(accent, 2));
        painter.drawPath(ring);
    }
    if (hasPaddedTitle()) {
        // The title keeps 12 pixels of margin on either side and is clipped, not shrunk,
        // when the button is narrower than its content.
        const int w = std::min(naturalWidth(), std::max(0, width() - 2 * titleMargin));
        const QRect area((width() - w) / 2, 1, w, height() - 2);
        painter.setClipRect(area);
        QRect content = area;
        // Handing over the full natural width keeps paintContent() from eliding the title; the
        // clip set above does the cutting.
        content.setWidth(naturalWidth());
        paintContent(painter, content);
    } else {
        paintContent(painter, rect());
    }
}

void HoverButtonSet::insert(FlatButton* button) {
    if (!button || contains(button)) return;
    buttons.append(button);
}

bool HoverButtonSet::contains(const FlatButton* button) const {
    for (const auto& member : buttons)
        if (member == button) return true;
    return false;
}

QList<FlatButton*> HoverButtonSet::members() const {
    // Dead entries are removed here, on reading, which is why the list is mutable. The returned
    // pointers are plain ones and are valid only as long as their buttons live.
    buttons.removeIf([](const QPointer<FlatButton>& member) { return member.isNull(); });
    QList<FlatButton*> live;
    for (const auto& member : buttons) live.append(member.data());
    return live;
}
