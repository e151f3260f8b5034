#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class TextLabel;

// Hue, saturation and brightness, each 0 to 1.
struct HueSaturationBrightness {
    double hue = 0, saturation = 0, brightness = 0;
};
// Conversions in double precision, so a colour's hex digits come out exactly; a grey has hue 0.
HueSaturationBrightness hsbFromColor(const QColor& colour);
// "#RRGGBB" of a colour, each component rounded to the nearest step, halves away from zero.
QString hexFromHSB(const HueSaturationBrightness& hsb);

// The picker's saturation and brightness field, or with `hueOnly` its hue strip. Its values run
// from the bottom (0) to the top (1) and from the left (0) to the right (1).
class ColorField : public QWidget {
    Q_OBJECT
public:
    explicit ColorField(bool hueOnly, QWidget* parent = nullptr);

    double hue() const { return hueValue; }
    void setHue(double hue);  // redraws
    // The knob's place in the field; setting them does not redraw by itself.
    double saturation = 1;
    double brightness = 1;
    const bool hueOnly;
    // After every press and drag: the pointer's horizontal and vertical fractions.
    std::function<void(double x, double y)> changed;

    // Takes a pointer position in the view's own coordinates.
    void select(QPointF position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double hueValue = 0;
};

// The preview swatch: a rounded rectangle of the current colour.
class ColorPreview : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QColor color() const { return colour; }
    void setColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour;
};

// The modal "Folder Color" window: a field and a hue strip, a preview, a hex field that checks
// what is typed, seven presets and Default, Cancel and OK. It answers a colour text, the
// default glyph (none), or nothing when cancelled; it stores nothing itself.
class FolderColorPicker : public QDialog {
    Q_OBJECT
public:
    static const QStringList presetColors;
    // The colour the default glyph shows.
    static constexpr const char* defaultColor = "#FFD65A";

    // `initial` is the folder's colour text, none when it has none.
    explicit FolderColorPicker(const std::optional<QString>& initial, QWidget* parent = nullptr);

    // Runs the window modally; true when the user pressed OK.
    bool pick();

    ColorField* const field;
    ColorField* const hue;
    ColorPreview* const preview;
    QLineEdit* const hex;
    TextLabel* const error;
    QPushButton* const apply;
    QPushButton* const cancelButton;
    QPushButton* const defaultButton;
    QList<QAbstractButton*> presets;

    // OK answers the default glyph while this is set.
    bool useDefault = false;
    // The answer after OK: a colour text, or none for the default glyph.
    std::optional<QString> selectedHex;

    void confirm();
    void cancel();
    void reset();
    void preset(QAbstractButton* swatch);
    // After every edit of the hex field.
    void controlTextDidChange();
    void setColor(const QString& text);
    void updateHex();
};
