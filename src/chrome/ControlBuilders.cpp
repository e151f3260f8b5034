/*
 * Builds the small controls that windows are composed of: fonts, tool tips, labels, buttons and
 * simple row containers. In TextLabel, shownText() alone decides how a text is cut; paintEvent()
 * draws its result and event() compares it with the full text to decide whether a tool tip is
 * needed, so the two agree at any width. Buttons get their icon, font, click connection and hover
 * registration before their size is fixed. Containers take over the widgets they are given,
 * through their layouts.
 */
#include "chrome/ControlBuilders.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "chrome/GlassChrome.h"

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QString plainToolTipText(const QString& text) {
    // Qt would render such a text as markup, so it is escaped and wrapped in a paragraph that is
    // markup itself: "<b>.txt" is stored as "&lt;b&gt;.txt". The pre style keeps runs of spaces
    // and line breaks, which rich text would otherwise collapse.
    if (Qt::mightBeRichText(text))
        return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    return text;
}

void setPlainToolTip(QWidget* widget, const QString& text) { widget->setToolTip(plainToolTipText(text)); }

// ---- TextLabel ----

TextLabel::TextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // The format is set before the text, so the text is never examined for markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
}

void TextLabel::setElideMode(Qt::TextElideMode mode) {
    elide = mode;
    if (mode != Qt::ElideNone) {
        // A truncating label gives way first and takes any spare width.
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }
    // minimumSizeHint() depends on the mode, so the layout has to ask again; a repaint alone would
    // keep the old minimum.
    updateGeometry();
    update();
}

QColor TextLabel::textColor() const {
    return palette().color(QPalette::WindowText);
}

void TextLabel::setTextColor(const QColor& colour) {
    QPalette p = palette();
    // WindowText is the role that textColor() and paintEvent() read; Text is kept equal to it.
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

void TextLabel::setElideAtWords(bool atWords) {
    // This matters only with Qt::ElideRight, and it changes no size hint, so a repaint is enough.
    wholeWords = atWords;
    update();
}

QString TextLabel::shownText() const {
    if (elide == Qt::ElideNone) return text();
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    const QString whole = text();
    if (!wholeWords || elide != Qt::ElideRight || metrics.horizontalAdvance(whole) <= width)
        return metrics.elidedText(whole, elide, width);
    // The longest run of whole words that fits with the ellipsis, less a separator it ends on.
    static const QString separators = QStringLiteral(" \u00B7\u2022\u2014,;:+");
    // Tries each space from the end backwards. If "12 results · some…" is too wide, the next space
    // is at 12; stepping back over the dot and the space before it leaves 10 characters, "12
    // results…". Stopping at 0 also keeps end - 1 from becoming -1, which lastIndexOf() reads as
    // the last character.
    for (qsizetype end = whole.lastIndexOf(QLatin1Char(' ')); end > 0;
         end = whole.lastIndexOf(QLatin1Char(' '), end - 1)) {
        qsizetype kept = end;
        while (kept > 0 && separators.contains(whole.at(kept - 1))) --kept;
        // Only separators stand before this space, so the cut would be a bare ellipsis.
        if (kept == 0) break;
        const QString cut = whole.left(kept) + QChar(0x2026);
        if (metrics.horizontalAdvance(cut) <= width) return cut;
    }
    // Not even the first word fits: cut inside it.
    return metrics.elidedText(whole, elide, width);
}

bool TextLabel::event(QEvent* event) {
    // A label with its own tool tip, or one that never truncates, leaves the event to QLabel.
    // Otherwise hideText() removes a tip still showing once the text fits.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && elide != Qt::ElideNone) {
        const QString shown = shownText();
        const QPoint at = static_cast<QHelpEvent*>(event)->globalPos();
        if (shown != text()) QToolTip::showText(at, plainToolTipText(text()), this);
        else QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

QSize TextLabel::minimumSizeHint() const {
    if (elide == Qt::ElideNone) return QLabel::minimumSizeHint();
    // Zero width lets a layout squeeze the label as far as it must; the height still comes from
    // QLabel.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void TextLabel::paintEvent(QPaintEvent* event) {
    if (elide == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // An enabled label takes the Active colours even in an inactive window, so its text does not
    // change when the window loses focus.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine | Qt::TextForceLeftToRight, shownText());
}

TextLabel* label(const QString& text, int size, const QColor& colour) {
    auto* made = new TextLabel(text);
    made->setFont(systemFont(size));
    made->setTextColor(colour);
    return made;
}

// ---- button ----

FlatButton* button(const QString& title, const QString& symbolName, QObject* target, std::function<void()> action,
                   int width) {
    auto* made = new FlatButton;
    made->setTitle(title);
    if (!symbolName.isEmpty()) {
        const QIcon image = symbol(symbolName, ink);
        if (!image.isNull()) made->setIcon(image);
    }
    made->setFont(systemFont(12));
    // Without an action the click stays unconnected, which lets the member function overload make
    // its own connection. Without a target the button itself is the context.
    if (action) {
        if (target)
            QObject::connect(made, &QAbstractButton::clicked, target, [action] { action(); });
        else
            QObject::connect(made, &QAbstractButton::clicked, made, [action] { action(); });
    }
    // The cast gives null for a null target or one that is no HoverRegistry, and registration is
    // skipped.
    if (auto* registry = dynamic_cast<HoverRegistry*>(target)) registry->registerHoverButton(made);
    made->updateAppearance();
    made->setControlHeight(title.isEmpty() ? 30 : 32);
    made->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (title.isEmpty()) made->setFixedWidth(width);
    return made;
}

// ---- stack, separator, spacer, padded ----

QWidget* stack(const QList<QWidget*>& views, int spacing) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Adding a view to the layout makes the row its parent, so the views are deleted with the row.
    for (QWidget* view : views) layout->addWidget(view, 0, Qt::AlignVCenter);
    return row;
}

namespace {

class SeparatorLine : public QWidget {
public:
    SeparatorLine() {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.1f));
    }
};

}  // namespace

QWidget* separator() {
    return new SeparatorLine;
}

QWidget* spacer() {
    auto* space = new QWidget;
    // Expanding takes the free width, and the zero minimum lets the spacer vanish when the row is
    // tight.
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    space->setMinimumSize(0, 0);
    return space;
}

QWidget* padded(QWidget* view, int height, int horizontal) {
    auto* container = new QWidget;
    container->setFixedHeight(height);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(horizontal, 0, horizontal, 0);
    layout->setSpacing(0);
    layout->addWidget(view, 0, Qt::AlignVCenter);
    return container;
}
