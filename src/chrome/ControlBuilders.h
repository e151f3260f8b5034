#pragma once

#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>
#include <type_traits>

#include "chrome/FlatButton.h"
#include "chrome/Palette.h"
#include "chrome/Symbols.h"

// The builders the windows are made of. Sizes are logical pixels (fonts by pixel size, so
// measured layouts hold on every screen). Each builder returns a new widget without a
// parent; the caller puts it into its layout.

// The system font at a pixel size.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Sets a tool tip that always shows `text` literally, even when it looks like markup (a
// file named "<b>.txt"). Ordinary texts are stored unchanged.
void setPlainToolTip(QWidget* widget, const QString& text);
// The text to hand Qt's tool tip so that it shows `text` literally.
QString plainToolTipText(const QString& text);

// A non-editable, non-selectable label showing plain text: no markup, no mnemonics.
// setElideMode() makes it truncate instead of growing (for names in cells and status lines).
class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(const QString& text = {}, QWidget* parent = nullptr);

    Qt::TextElideMode elideMode() const { return elide; }
    void setElideMode(Qt::TextElideMode mode);
    // A text cut at its end is cut after a whole word, not inside one ("12 results · some…").
    void setElideAtWords(bool atWords);

    QColor textColor() const;
    void setTextColor(const QColor& colour);

    // The text as painted at the current width. A label without a tool tip of its own shows the
    // whole text as its tool tip while it is cut.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode elide = Qt::ElideNone;
    bool wholeWords = false;
};

TextLabel* label(const QString& text, int size = 13, const QColor& colour = ink);

// A FlatButton with a title and/or a symbol that runs `action` when clicked. An empty title
// makes an image-only button `width` wide and 30 high; a titled one is 32 high and as wide
// as its content plus 24. When `target` is a window implementing HoverRegistry the button is
// registered for that window's hover; `target` is also the lifetime of the connection.
FlatButton* button(const QString& title, const QString& symbolName = {}, QObject* target = nullptr,
                   std::function<void()> action = {}, int width = 34);

// The same with a member function of the target, called with sender() set to the button
// (menus that pop up under their button use it).
template <typename Target, typename Receiver>
    requires std::is_base_of_v<QObject, Target> && std::is_base_of_v<Receiver, Target>
FlatButton* button(const QString& title, const QString& symbolName, Target* target, void (Receiver::*action)(),
                   int width = 34) {
    FlatButton* made = button(title, symbolName, static_cast<QObject*>(target), std::function<void()>{}, width);
    if (target && action) QObject::connect(made, &QAbstractButton::clicked, target, action);
    return made;
}

// A horizontal row of the views in order, `spacing` apart, centred vertically.
QWidget* stack(const QList<QWidget*>& views, int spacing = 8);

// A thin horizontal line.
QWidget* separator();

// An empty view that takes the free width of a row.
QWidget* spacer();

// A container exactly `height` high holding `view` centred vertically and inset by
// `horizontal` from the leading and trailing edges.
QWidget* padded(QWidget* view, int height, int horizontal = 16);
