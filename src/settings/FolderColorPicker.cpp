/*
 * Lets the user choose one colour by dragging, typing or clicking a preset, and keeps the field,
 * the strip, the hex text and the preview in step. The colour is held twice: as hue, saturation
 * and brightness in the field, and as text in the hex box, which confirm reads. Typed text,
 * presets and Default go through setColor, from text to the drawn controls; drags go the other
 * way, through updateHex. The same paths set useDefault, which decides whether OK answers a text
 * or none. Callers run pick and read selectedHex once it has returned true.
 */
#include "settings/FolderColorPicker.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "chrome/PaintedIcon.h"
#include "chrome/PushButton.h"
#include "settings/FolderColors.h"
#include "settings/SettingsLook.h"

namespace {

constexpr int contentWidth = 610;
constexpr int contentHeight = 380;

// The design places the elements from the bottom-left corner; Qt counts from the top.
QRect fromBottom(int x, int y, int width, int height) { return QRect(x, contentHeight - y - height, width, height); }

QColor colorFromHSB(double hue, double saturation, double brightness) {
    const double h = std::clamp(hue, 0.0, 1.0);  // 1 is the red of 0 again
    return QColor::fromHsvF(float(h >= 1 ? 0 : h), float(std::clamp(saturation, 0.0, 1.0)),
                            float(std::clamp(brightness, 0.0, 1.0)));
}

}  // namespace

// The largest component gives the brightness, and the spread between largest and smallest gives
// the rest. #FFD65A has brightness 1, saturation 165/255 = 0.647 and hue (214 - 90)/165/6 = 0.125.
HueSaturationBrightness hsbFromColor(const QColor& colour) {
    const double r = colour.redF(), g = colour.greenF(), b = colour.blueF();
    const double high = std::max({r, g, b}), low = std::min({r, g, b}), range = high - low;
    HueSaturationBrightness made;
    made.brightness = high;
    // Black has no largest component to divide by, so its saturation is 0.
    made.saturation = high > 0 ? range / high : 0;
    if (range > 0) {
        double sixths = high == r ? (g - b) / range : high == g ? 2 + (b - r) / range : 4 + (r - g) / range;
        // Reds that lean towards blue come out negative and are turned once round the circle:
        // #FF0080 gives -0.502, then 5.498, a hue of 0.916.
        if (sixths < 0) sixths += 6;
        made.hue = sixths / 6;
    }
    return made;
}

QString hexFromHSB(const HueSaturationBrightness& hsb) {
    const double h = std::clamp(hsb.hue, 0.0, 1.0), s = std::clamp(hsb.saturation, 0.0, 1.0),
                 v = std::clamp(hsb.brightness, 0.0, 1.0);
    // The circle is cut into six sectors, in each of which one component stays at v, one at p and
    // one moves between them. Hue 0.125 with saturation 0.647 lies in sector 0, where t brings
    // green to about 214.
    const double sixths = (h >= 1 ? 0 : h) * 6;
    const int sector = int(std::floor(sixths)) % 6;
    const double f = sixths - std::floor(sixths);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
    }
    const auto digits = [](double c) { return QStringLiteral("%1").arg(std::lround(c * 255), 2, 16, QChar(u'0')); };
    return (u'#' + digits(r) + digits(g) + digits(b)).toUpper();
}

// ---------------------------------------------------------------- ColorField

ColorField::ColorField(bool hueOnly, QWidget* parent) : QWidget(parent), hueOnly(hueOnly) {
    setCursor(Qt::CrossCursor);
}

void ColorField::setHue(double hue) {
    hueValue = hue;
    update();
}

// The press and drag handlers both end here. The vertical fraction is turned over because Qt
// counts downwards: in a field 270 high, y 54 gives 0.8. Clamping keeps a drag that leaves the
// widget at its edge, and the floor of 1 avoids dividing by a zero size.
void ColorField::select(QPointF position) {
    const double x = std::clamp(position.x() / std::max(1, width()), 0.0, 1.0);
    const double y = std::clamp(1.0 - position.y() / std::max(1, height()), 0.0, 1.0);
    if (hueOnly) {
        hueValue = y;
    } else {
        saturation = x;
        brightness = y;
    }
    update();
    // The values are stored before the call because the picker's handler reads them back from the
    // field.
    if (changed) changed(x, y);
}

void ColorField::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) select(event->position());
}

void ColorField::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no single button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) select(event->position());
}

void ColorField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (hueOnly) {
        QLinearGradient strip(bounds.bottomLeft(), bounds.topLeft());
        // Stops at each twelfth include the six corners of the hue circle, between which RGB runs
        // in straight lines, so the blend shows true hues.
        for (int k = 0; k <= 12; ++k) strip.setColorAt(k / 12.0, colorFromHSB(k / 12.0, 1, 1));
        painter.fillRect(bounds, strip);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        // The marker is 4 high and centred on the hue: at 0.5 in a strip of 270 it spans 133 to
        // 137.
        painter.drawRect(QRectF(0.5, bounds.height() - hueValue * bounds.height() - 2, bounds.width() - 1, 4));
        return;
    }
    // White to the pure hue across, then black fading out upwards, multiplies out to the same
    // colour hexFromHSB computes for that point.
    QLinearGradient across(bounds.topLeft(), bounds.topRight());
    across.setColorAt(0, Qt::white);
    across.setColorAt(1, colorFromHSB(hueValue, 1, 1));
    painter.fillRect(bounds, across);
    QLinearGradient up(bounds.bottomLeft(), bounds.topLeft());
    up.setColorAt(0, QColor(0, 0, 0, 255));
    up.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(bounds, up);
    const QPointF knob(saturation * bounds.width(), bounds.height() - brightness * bounds.height());
    painter.setBrush(Qt::NoBrush);
    // A wider black ring under a white one keeps the knob visible on light and dark colours alike.
    painter.setPen(QPen(Qt::black, 3));
    painter.drawEllipse(knob, 5, 5);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(knob, 5, 5);
}

// ---------------------------------------------------------------- ColorPreview

void ColorPreview::setColor(const QColor& newColour) {
    colour = newColour;
    update();
}

void ColorPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, colour);
}

// ---------------------------------------------------------------- FolderColorPicker

const QStringList FolderColorPicker::presetColors = {"#EF6B73", "#F5A45D", "#FFD65A", "#75C991",
                                                     "#58C9CF", "#6EAAED", "#AA8CE8"};

FolderColorPicker::FolderColorPicker(const std::optional<QString>& initial, QWidget* parent)
    : QDialog(parent), field(new ColorField(false)), hue(new ColorField(true)), preview(new ColorPreview),
      hex(new QLineEdit), error(SettingsLook::wrappingLabel({}, 11, SettingsLook::red)),
      apply(pushButton(QStringLiteral("OK"), 32)), cancelButton(pushButton(QStringLiteral("Cancel"), 32)),
      defaultButton(pushButton(QStringLiteral("Default"), 28)) {
    setWindowTitle(QStringLiteral("Folder Color"));
    setWindowModality(Qt::ApplicationModal);

    auto* content = new QWidget;
    content->setFixedSize(contentWidth, contentHeight);
    auto* hexLabel = label(QStringLiteral("Hex"), 13, SettingsLook::secondaryLabelColor);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    hex->setFont(mono);
    hex->setPlaceholderText(QStringLiteral("#RRGGBB"));
    hex->setAccessibleName(QStringLiteral("Hex color"));
    error->setMaximumHeight(2 * error->fontMetrics().lineSpacing() + 2);
    apply->setDefault(true);
    // A focused auto-default button would take Enter from OK.
    for (QPushButton* other : {cancelButton, defaultButton}) other->setAutoDefault(false);

    // The frames are given as x, bottom, width and height: the field's bottom of 62 and height of
    // 270 put its top at 380 - 62 - 270 = 48.
    const QList<std::pair<QWidget*, QRect>> placed = {
        {field, fromBottom(20, 62, 330, 270)},          {hue, fromBottom(366, 62, 22, 270)},
        {preview, fromBottom(410, 236, 76, 96)},        {hex, fromBottom(410, 184, 174, 28)},
        {hexLabel, fromBottom(410, 215, 80, 18)},       {error, fromBottom(410, 142, 174, 36)},
        {apply, fromBottom(500, 295, 84, 32)},          {cancelButton, fromBottom(500, 252, 84, 32)},
        {defaultButton, fromBottom(410, 62, 174, 28)},
    };
    for (const auto& [view, frame] : placed) {
        view->setParent(content);
        view->setGeometry(frame);
        view->setFixedSize(frame.size());
    }
    for (int i = 0; i < presetColors.size(); ++i) {
        const QString text = presetColors[i];
        auto* swatch = new QToolButton(content);
        swatch->setAutoRaise(true);
        swatch->setFocusPolicy(Qt::TabFocus);
        swatch->setIconSize(QSize(24, 24));
        swatch->setIcon(paintedIcon(QSizeF(24, 24), [colour = FolderColors::color(text)](QPainter& painter) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(0, 0, 24, 24), 6, 6);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape, colour);
        }));
        // The tooltip is also data: preset reads the colour text back from it, so it must stay a
        // plain hex text.
        swatch->setToolTip(text);
        swatch->setAccessibleName(QStringLiteral("Color ") + text);
        swatch->setGeometry(fromBottom(20 + 45 * i, 18, 32, 28));
        connect(swatch, &QToolButton::clicked, this, [this, swatch] { preset(swatch); });
        presets.append(swatch);
    }

    connect(apply, &QPushButton::clicked, this, &FolderColorPicker::confirm);
    connect(cancelButton, &QPushButton::clicked, this, &FolderColorPicker::cancel);
    connect(defaultButton, &QPushButton::clicked, this, &FolderColorPicker::reset);
    // textEdited fires for the user's typing but not for setText, so setColor and updateHex can
    // rewrite the box without coming back here and clearing useDefault.
    connect(hex, &QLineEdit::textEdited, this, &FolderColorPicker::controlTextDidChange);
    field->changed = [this](double, double) {
        useDefault = false;
        updateHex();
    };
    hue->changed = [this](double, double y) {
        // updateHex takes the hue from the field, so the strip's new value must be handed over
        // first.
        field->setHue(y);
        useDefault = false;
        updateHex();
    };

    setColor(initial.value_or(QString::fromLatin1(defaultColor)));
    // A folder without a colour shows the default one, and OK without a change answers none rather
    // than that text.
    useDefault = !initial;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    styleExplorerAuxiliaryWindow(this);
    setFixedSize(contentWidth, contentHeight + auxiliaryTitleBandHeight);
}

bool FolderColorPicker::pick() { return exec() == QDialog::Accepted; }

void FolderColorPicker::confirm() {
    // Text that is not a colour leaves the window open and selectedHex untouched.
    const std::optional<QString> normalized = FolderColors::normalize(hex->text());
    if (!normalized) return;
    selectedHex = useDefault ? std::nullopt : normalized;
    accept();
}

void FolderColorPicker::cancel() { reject(); }

void FolderColorPicker::reset() {
    setColor(QString::fromLatin1(defaultColor));
    // setColor leaves this flag alone, so it has to be set here for OK to answer none.
    useDefault = true;
}

void FolderColorPicker::preset(QAbstractButton* swatch) {
    // The preset #FFD65A looks like the default but is answered as a colour text, because this
    // flag is cleared.
    useDefault = false;
    setColor(swatch->toolTip());
}

void FolderColorPicker::controlTextDidChange() {
    useDefault = false;
    const std::optional<QString> normalized = FolderColors::normalize(hex->text());
    if (!normalized) {
        error->setText(QStringLiteral("Use 6 Hex digits: #RRGGBB"));
        // While the text is incomplete, as "#FF" is, the field and the preview keep the last
        // colour and OK stays off.
        apply->setEnabled(false);
        return;
    }
    // The box is rewritten in its normal form, so "ef6b73" turns into "#EF6B73" with its last
    // digit.
    setColor(*normalized);
}

void FolderColorPicker::setColor(const QString& text) {
    const QColor colour = FolderColors::color(text);
    const HueSaturationBrightness hsb = hsbFromColor(colour);
    field->setHue(hsb.hue);
    // Plain members do not redraw, hence the update call below, after both are set.
    field->saturation = hsb.saturation;
    field->brightness = hsb.brightness;
    hue->setHue(hsb.hue);
    field->update();
    hex->setText(text);
    preview->setColor(colour);
    error->clear();
    apply->setEnabled(true);
}

// Works from the held values and does not go through setColor: a drag to the white corner gives
// #FFFFFF, whose hue reads back as 0, and the strip would jump to red.
void FolderColorPicker::updateHex() {
    const QString text = hexFromHSB({field->hue(), field->saturation, field->brightness});
    hex->setText(text);
    preview->setColor(FolderColors::color(text));
    error->clear();
    apply->setEnabled(true);
}
