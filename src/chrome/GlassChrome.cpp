/*
 * Paints the layers of the glass look and turns ordinary windows into frameless ones that wear it.
 * One process-wide flag chooses between tinted and opaque drawing; a change of it is signalled to
 * the shells, which recompute their backdrop and repaint. Small event filters, each owned by the
 * widget it serves, keep decorations sized, placed and painted without subclassing the widgets
 * they watch. Styling a secondary window first removes its frame, then moves its content into a
 * shell below a title band; centring belongs after the first showing.
 */
#include "chrome/GlassChrome.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScreen>
#include <QSizeGrip>
#include <QWindow>

#include <algorithm>
#include <functional>

#include "chrome/ControlBuilders.h"
#include "chrome/FlatButton.h"
#include "chrome/Palette.h"
#include "chrome/WindowFrames.h"
#include "chrome/WindowResizeBand.h"

namespace {

// Change it through setReduceTransparency(): each shell stores its backdrop colour and recomputes
// it only on the signal.
bool reducedTransparency = false;

QColor rgba(qreal r, qreal g, qreal b, qreal a) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}

QPainterPath roundedBounds(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Keeps a decoration child the exact size of its parent.
class FollowParentSize : public QObject {
public:
    // The child needs its parent before this runs. It is sized at once, because a parent that
    // already has its size may send no further resize event. Being owned by the child, the filter
    // goes away with it.
    FollowParentSize(QWidget* child) : QObject(child), child(child) {
        child->parentWidget()->installEventFilter(this);
        child->setGeometry(child->parentWidget()->rect());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == child->parentWidget())
            child->setGeometry(child->parentWidget()->rect());
        return false;
    }

private:
    QWidget* child;
};

// Paints a glass field's fill and hairline border beneath the field's own drawing.
class GlassFieldLook : public QObject {
public:
    explicit GlassFieldLook(QWidget* field) : QObject(field) { field->installEventFilter(this); }

    // Runs before the field handles its paint event. Returning false lets the field draw on top,
    // and the local painter has ended by then, as a widget takes only one active painter at a
    // time.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* field = static_cast<QWidget*>(watched);
        QPainter painter(field);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(field->rect());
        painter.fillPath(roundedBounds(bounds, 10), rgba(0.7, 0.7, 0.7, 0.055));
        painter.setPen(QPen(rgba(1, 1, 1, 0.12), 0.5));
        // The inset of 0.25 is half the pen's width, so the whole hairline falls inside the field.
        painter.drawPath(roundedBounds(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 10));
        return false;
    }
};

// The strip along the top of a styled secondary window where a title bar would be: it
// shows the window's title, moves the window when dragged and offers a close button.
class GlassTitleBand : public QWidget {
public:
    GlassTitleBand(QWidget* window, TitleBandButtons buttons) : window(window) {
        setFixedHeight(auxiliaryTitleBandHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 4, 0);
        row->addStretch(1);
        const auto add = [&](const QString& symbolName, const QString& name, std::function<void()> action) {
            FlatButton* made = button(QString(), symbolName, window, std::move(action), 28);
            // In the band of 28 this leaves 3 pixels above and below.
            made->setControlHeight(22);
            made->setToolTip(name);
            made->setAccessibleName(name);
            row->addWidget(made, 0, Qt::AlignVCenter);
        };
        // The actions hold a guarded pointer, so one that runs after the window is destroyed does
        // nothing.
        const QPointer<QWidget> target(window);
        if (buttons == TitleBandButtons::minimizeAndClose)
            add(QStringLiteral("minus"), QStringLiteral("Minimize"), [target] {
                if (target) target->showMinimized();
            });
        add(QStringLiteral("xmark"), QStringLiteral("Close"), [target] {
            if (target) target->close();
        });
        // The title is read from the window at each paint, so the band watches for title changes
        // only to know when to repaint.
        window->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(systemFont(13));
        painter.setPen(muted);
        // Equal insets keep the title centred on the whole band instead of on the space beside the
        // buttons. A band of 300 leaves 220 for the title before it is elided.
        const QRect text = rect().adjusted(40, 0, -40, 0);
        painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(window->windowTitle(), Qt::ElideRight, text.width()));
    }

    void mousePressEvent(QMouseEvent* event) override {
        // The window system carries out the whole move, so no mouse moves are handled here. The
        // handle is null until the native window exists.
        if (event->button() == Qt::LeftButton && window->windowHandle()) window->windowHandle()->startSystemMove();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange) update();
        return false;
    }

private:
    QWidget* window;
};

}  // namespace

bool reduceTransparency() {
    return reducedTransparency;
}

void setReduceTransparency(bool on) {
    if (reducedTransparency == on) return;
    // Stored before the signal goes out, because the receivers read the setting back through
    // reduceTransparency().
    reducedTransparency = on;
    Q_EMIT ReduceTransparencyNotifier::instance()->changed(on);
}

ReduceTransparencyNotifier* ReduceTransparencyNotifier::instance() {
    // Created on first use and kept until the program ends; callers must not delete it.
    static ReduceTransparencyNotifier notifier;
    return &notifier;
}

QPalette darkPalette() {
    QPalette palette;
    const QColor base = rgba(0.11, 0.11, 0.14, 1);
    palette.setColor(QPalette::Window, canvas);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, rgba(0.13, 0.13, 0.16, 1));
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, rgba(0.16, 0.16, 0.19, 1));
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Highlight, rgba(0.36, 0.34, 0.62, 1));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::Link, accent);
    palette.setColor(QPalette::Light, rgba(1, 1, 1, 0.12));
    palette.setColor(QPalette::Midlight, rgba(1, 1, 1, 0.08));
    palette.setColor(QPalette::Mid, rgba(0.2, 0.2, 0.24, 1));
    palette.setColor(QPalette::Dark, rgba(0.05, 0.05, 0.07, 1));
    palette.setColor(QPalette::Shadow, Qt::black);
    // The calls above set their colours for all states at once, so these dimmed ones must come
    // after them or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, rgba(0.94, 0.94, 0.94, 0.35));
    return palette;
}

// ---- ExplorerGlassShell ----

ExplorerGlassShell::ExplorerGlassShell(QWidget* parent) : QWidget(parent) {
    ambientLight = new AmbientGlassLight(this);
    ambientLight->lower();
    // Needs the light to exist already, since it asks it to repaint.
    updateContrast();
    connect(ReduceTransparencyNotifier::instance(), &ReduceTransparencyNotifier::changed, this,
            [this] { updateContrast(); });
}

void ExplorerGlassShell::updateContrast() {
    // The backdrop is stored, while the light reads the setting itself when it paints and needs
    // only the repaint.
    backdrop = reduceTransparency() ? rgba(0.1, 0.1, 0.1, 1) : rgba(0.045, 0.04, 0.085, 0.7);
    ambientLight->update();
    update();
}

void ExplorerGlassShell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Nothing is painted outside the rounded path, so the corners of a translucent window stay
    // see-through.
    painter.fillPath(roundedBounds(QRectF(rect()), ExplorerCorners::window), backdrop);
}

void ExplorerGlassShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The light is in no layout, so its size is set by hand.
    ambientLight->setGeometry(rect());
}

// ---- AmbientGlassLight ----

AmbientGlassLight::AmbientGlassLight(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal AmbientGlassLight::glowRadius(qreal width) {
    // A width of 1000 gives 650; below about 585 the floor of 380 applies, so 500 gives 380 and
    // not 325.
    return std::max<qreal>(380, 0.65 * width);
}

void AmbientGlassLight::paintEvent(QPaintEvent* event) {
    const bool reduced = reduceTransparency();
    const qreal scale = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * scale).toSize();
    // The image is redrawn only when its pixel size, scale or contrast no longer fits. The first
    // paint always gets here, because the image starts out null.
    if (drawn.size() != pixels || drawn.devicePixelRatio() != scale || drawnReduced != reduced) {
        drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so that drawLight() can work in logical coordinates at any scale.
        drawn.setDevicePixelRatio(scale);
        // A new image holds undefined pixels, and the clip in drawLight() leaves the corners
        // untouched.
        drawn.fill(Qt::transparent);
        QPainter onImage(&drawn);
        drawLight(onImage, reduced);
        drawnReduced = reduced;
    }
    QPainter painter(this);
    // One rectangle at a time: an image drawn through a clip of one rectangle is a plain copy.
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        // The source rectangle is in image pixels: at scale 2, a part at (10, 20) of 100 by 50 is
        // read from (20, 40) at 200 by 100.
        painter.drawImage(part.topLeft(), drawn, QRectF(QPointF(part.topLeft()) * scale, QSizeF(part.size()) * scale));
    }
}

void AmbientGlassLight::drawLight(QPainter& painter, bool reduced) const {
    const QRectF bounds(rect());
    const qreal w = bounds.width();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shell's rounded edge clips everything the light draws.
    painter.setClipPath(roundedBounds(bounds, ExplorerCorners::window));
    painter.fillRect(bounds, rgba(0.055, 0.05, 0.085, reduced ? 1.0 : 0.4));
    // Reduced transparency ends here with an opaque fill, without glow or rim.
    if (reduced) return;

    // For a width of 1000 the glow is centred at x = 360 on the top edge and fades out 650 pixels
    // from there.
    QRadialGradient glow(QPointF(0.36 * w, bounds.top()), glowRadius(w));
    glow.setColorAt(0, rgba(0.3, 0.44, 0.58, 0.1));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(bounds, glow);

    painter.setPen(QPen(rgba(1, 1, 1, 0.1), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedBounds(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 16));
}

// ---- GlassSheen ----

GlassSheen::GlassSheen(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassSheen::paintEvent(QPaintEvent*) {
    if (reduceTransparency()) return;
    const QRectF bounds(rect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A glass field clips to its rounded corners; the sheen follows that edge.
    painter.setClipPath(roundedBounds(bounds, 10));
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, rgba(1, 1, 1, 0.035));
    gradient.setColorAt(1, rgba(1, 1, 1, 0.005));
    painter.fillRect(bounds, gradient);
    painter.fillRect(QRectF(0, 0, bounds.width(), 0.5), rgba(1, 1, 1, 0.07));
}

GlassSheen* addGlassSheen(QWidget* view) {
    auto* sheen = new GlassSheen(view);
    // The sheen must already be a child of the view, whose size it takes over here.
    new FollowParentSize(sheen);
    sheen->lower();
    // A child added to a view that is already visible stays hidden until it is shown.
    sheen->show();
    return sheen;
}

void styleGlassField(QWidget* view) {
    view->setAutoFillBackground(false);
    // The fill is painted ahead of the field's own drawing, and the sheen, being a child, is
    // painted after both.
    new GlassFieldLook(view);
    addGlassSheen(view);
}

// ---- FileGlassSurface ----

FileGlassSurface::FileGlassSurface(QWidget* parent) : QWidget(parent) {}

QColor FileGlassSurface::tintColor() {
    return rgba(0.055, 0.06, 0.075, 0.26);
}

void FileGlassSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tintColor());
}

// ---- Windows ----

void makeGlassWindow(QWidget* window) {
    // Changing this flag hides a window that is already visible, so call this before showing it.
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAutoFillBackground(false);
    window->setPalette(darkPalette());
    WindowResizeBand::install(window);
}

void styleExplorerAuxiliaryWindow(QWidget* window, TitleBandButtons buttons) {
    makeGlassWindow(window);

    QWidget* content = nullptr;
    auto* mainWindow = qobject_cast<QMainWindow*>(window);
    // Tested before the layout, because a QMainWindow has an internal layout of its own that must
    // stay in place. Without a central widget the content stays null and the function returns
    // below.
    if (mainWindow) {
        content = mainWindow->takeCentralWidget();
    } else if (window->layout()) {
        // Moving the layout to a new widget takes its widgets along.
        content = new QWidget;
        // This also leaves the window without a layout, which the new outer layout needs: a widget
        // accepts no second one.
        content->setLayout(window->layout());
    }
    if (!content) return;

    auto* shell = new ExplorerGlassShell;
    auto* column = new QVBoxLayout(shell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new GlassTitleBand(window, buttons));
    // The stretch gives the content all the height the fixed band leaves.
    column->addWidget(content, 1);
    if (mainWindow) {
        mainWindow->setCentralWidget(shell);
    } else {
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(shell);
    }
}

void centreOnScreen(QWidget* window, const QWidget* reference) {
    QScreen* screen = reference && reference->screen() ? reference->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // No window manager here fits a window into a screen smaller than the window: its title band
    // and close button would open out of reach, and a minimum larger than the screen keep them so.
    const QRect room = screen->availableGeometry();
    // The minimum has to shrink first, or it would hold the window above the size applied at the
    // end. A minimum that already fits is unchanged.
    window->setMinimumSize(window->minimumSize().boundedTo(room.size()));
    const QSize size = windowFrame(window).size().boundedTo(room.size());
    const QPoint centred = room.center() - QPoint(size.width() / 2, size.height() / 2);
    // The size was bounded to the room, so the upper limits never fall below the lower ones. The
    // clamp also absorbs rounding: in a room 1000 wide from x = 0 the centre is 499, so a window
    // of 1000 would start at -1 and is moved to 0.
    const QPoint inside(std::clamp(centred.x(), room.left(), room.left() + room.width() - size.width()),
                        std::clamp(centred.y(), room.top(), room.top() + room.height() - size.height()));
    applyWindowFrame(window, QRect(inside, size));
}

namespace {

// Keeps a grip in the bottom-right corner of its window, above whatever the window shows.
class CornerPlacement : public QObject {
public:
    CornerPlacement(QWidget* grip, QWidget* window) : QObject(grip), grip(grip) { window->installEventFilter(this); }

    void place() const {
        QWidget* window = grip->parentWidget();
        // A 14-pixel grip in a window of 400 by 300 lands at (383, 283).
        grip->move(window->width() - grip->width() - cornerInset, window->height() - grip->height() - cornerInset);
        // Raised at each placement, so that content added since the last one does not cover the
        // grip.
        grip->raise();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // Showing counts too, as the content may have changed while the window kept its size.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) place();
        return false;
    }

private:
    // Clear of the rounded corner of the glass.
    static constexpr int cornerInset = 3;
    QWidget* grip;
};

}  // namespace

QWidget* addCornerSizeGrip(QWidget* window) {
    // The grip is placed once right away for a window that already has its size; from then on the
    // filter, owned by the grip, follows the window.
    auto* grip = new QSizeGrip(window);
    grip->setFixedSize(14, 14);
    (new CornerPlacement(grip, window))->place();
    return grip;
}
