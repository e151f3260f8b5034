#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>

#include <optional>

// A button without a bezel. It shows a faint white fill while the pointer is over it,
// while it is held down and while it is switched on (checked). It does not track the
// pointer itself: the main window owns hover for all its controls and sets `hovering`
// from its one pointer watcher, so only the key window ever shows hover.
//
// It takes no keyboard focus unless its owner gives it a focus policy (an alert's buttons); while
// it has the focus it shows a ring in the accent colour.
//
// The title is plain text: it is painted as given, so "&" shows as "&" and never becomes a
// keyboard mnemonic. Use setTitle()/title(), not QAbstractButton::setText().
class FlatButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Feedback {
        standard,    // a toolbar or command button
        tabLabel,    // the title button of a tab: never filled
        tabClose,    // the close button of a tab: filled only in a small rounded square
        disclosure,  // the chevron of a navigation-tree row: never filled
    };

    explicit FlatButton(QWidget* parent = nullptr);

    QString title() const { return titleText; }
    void setTitle(const QString& title);

    Feedback feedback() const { return feedbackKind; }
    void setFeedback(Feedback feedback);

    // The fixed height the button keeps; once set it follows `feedback` (32 for a padded
    // title, else 30) until someone sets it again. Absent until a builder or owner sets it.
    std::optional<int> controlHeight() const { return heightConstant; }
    void setControlHeight(int height);

    // QWidget::minimumWidth() is the lower bound of the size hint as well, so a button that
    // is retitled ("Pin folder" to "Unpin") can keep its width.

    // Without its title shown a button with a symbol shows the symbol only and is as wide as the
    // image-only buttons (symbolOnlyWidth); the title stays its accessible name, and the width
    // it keeps for retitling comes back with the title. Shown unless set.
    static constexpr int symbolOnlyWidth = 34;
    bool titleShown() const { return showsTitle; }
    void setTitleShown(bool shown);
    // The width the button takes with its title shown.
    int titledWidth() const;

    // Colour of the title text (the symbol keeps its own tint); `ink` unless set.
    QColor titleColor() const { return titleColour; }
    void setTitleColor(const QColor& colour);

    // Where the icon and title sit when the button is wider than they are; centred unless
    // set. An unpadded title that does not fit is truncated at its end.
    Qt::Alignment contentAlignment() const { return alignment; }
    void setContentAlignment(Qt::Alignment alignment);

    // How a title too long for the button is shortened; at its end unless set.
    Qt::TextElideMode titleElideMode() const { return elide; }
    void setTitleElideMode(Qt::TextElideMode mode);

    // The opacity of the icon and title (the fill is not affected); 1 unless set.
    qreal contentOpacity() const { return opacity; }
    void setContentOpacity(qreal opacity);

    bool hovering() const { return hover; }
    void setHovering(bool hovering);

    // Held down by the mouse.
    bool pressed() const { return isDown(); }

    // The alpha of the white fill that the current flags call for (0 for none).
    qreal fillAlpha() const;
    // The area the fill covers, in the button's coordinates.
    QRectF fillRect() const;

    // Recomputes the look from the flags; called after every change of a flag.
    void updateAppearance();

    // Whether a non-empty title gets the 12-pixel margins and the 32-pixel height.
    bool hasPaddedTitle() const;
    // Width of the icon and the shown title side by side, without margins.
    int naturalWidth() const { return naturalWidth(shownTitle()); }
    // The same with `title` beside the icon.
    int naturalWidth(const QString& title) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void contentsChanged();
    // The title as painted: empty while only the symbol shows.
    QString shownTitle() const;
    void paintContent(QPainter& painter, const QRect& area) const;

    QString titleText;
    Feedback feedbackKind = Feedback::standard;
    std::optional<int> heightConstant;
    bool hover = false;
    QColor titleColour;
    Qt::Alignment alignment = Qt::AlignHCenter;
    Qt::TextElideMode elide = Qt::ElideRight;
    qreal opacity = 1;
    bool showsTitle = true;
    int keptMinimumWidth = 0;
};

// Buttons that a window's pointer tracking sets hovering on. The set does not own its
// members and forgets a button once it is destroyed.
class HoverButtonSet {
public:
    void insert(FlatButton* button);
    bool contains(const FlatButton* button) const;
    // The live members.
    QList<FlatButton*> members() const;
    int count() const { return static_cast<int>(members().size()); }

private:
    mutable QList<QPointer<FlatButton>> buttons;
};

// Implemented by a main window: the `button` builder adds every button whose target is a
// HoverRegistry to it, so that window's pointer tracking drives the button's hover.
class HoverRegistry {
public:
    virtual ~HoverRegistry() = default;
    virtual void registerHoverButton(FlatButton* button) = 0;
};
