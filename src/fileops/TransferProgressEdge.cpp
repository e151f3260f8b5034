/*
 * Paints the progress of file work as a thin bar and gives assistive technology the same progress
 * as a whole number. A run goes from begin() through update() to finish(), which fills the bar and
 * leaves a delayed call to clear it. The running flag gates both update() and the painting of the
 * bar, so an update outside a run changes nothing. The generation id ties the delayed call to the
 * run that ended.
 */
#include "fileops/TransferProgressEdge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "platform/Dispatch.h"

namespace {

// Tells assistive technology that the edge is a progress indicator and what it shows.
class AccessibleTransferProgress : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleTransferProgress(TransferProgressEdge* edge)
        : QAccessibleWidget(edge, QAccessible::ProgressBar, QStringLiteral("File transfer progress")) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The value methods belong to the second base class, so the cast has to yield that base's
        // own address; the caller gets only a void pointer.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return QStringLiteral("File transfer progress");
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override {
        const auto value = edge()->accessibilityValue();
        // An invalid QVariant means that no value has been reported yet, as distinct from 0.
        return value ? QVariant(*value) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TransferProgressEdge* edge() const { return static_cast<TransferProgressEdge*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TransferProgressEdge") && object && object->isWidgetType())
        return new AccessibleTransferProgress(static_cast<TransferProgressEdge*>(object));
    // Null tells Qt that this factory does not handle the object, so it goes on to look elsewhere.
    return nullptr;
}

// The desktop's blue, as the dark appearance shows it.
const QColor barColour(10, 132, 255);

}  // namespace

TransferProgressEdge::TransferProgressEdge(QWidget* parent) : QWidget(parent) {
    // The static's initializer runs once, when the first edge is built, so later edges do not
    // install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFixedHeight(3);
    setAccessibleName(QStringLiteral("File transfer progress"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TransferProgressEdge::begin() {
    // A new id makes a clearing call still pending from an earlier finish() give up.
    generation = QUuid::createUuid();
    running = true;
    fraction = 0;
    QWidget::update();
}

void TransferProgressEdge::update(double value) {
    if (!running) return;
    const double clean = std::isnan(value) ? 0.0 : value;
    // Capped below full, and then never lowered: after update(0.5), update(0.3) keeps 0.5, and
    // update(1.0) gives 0.99. NaN counts as 0, so it leaves the bar where it is.
    const double clamped = std::min(0.99, std::max(0.0, clean));
    fraction = std::max(fraction, clamped);
    accessibleValue = int(fraction * 100);
    announceValue();
    QWidget::update();
}

void TransferProgressEdge::finish() {
    fraction = 1;
    accessibleValue = 100;
    announceValue();
    QWidget::update();
    const QUuid finished = generation;
    Dispatch::afterOnMainFor(this, 250, [this, finished] {
        // If begin() is called 100 ms after finish(), this call finds another id at 250 ms and
        // leaves the new run's bar alone.
        if (generation != finished) return;
        running = false;
        fraction = 0;
        QWidget::update();
    });
}

void TransferProgressEdge::announceValue() {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(this, accessibleValue.value_or(0));
    QAccessible::updateAccessibility(&event);
}

void TransferProgressEdge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Kept as doubles so that halving the height keeps its fraction: at height 3 the track runs
    // from 1 to 1.5.
    const double w = width();
    const double h = height();
    // The track: half a point high, its lower edge at the vertical middle.
    painter.fillRect(QRectF(0, h / 2 - 0.5, w, 0.5), QColor(255, 255, 255, int(0.1 * 255 + 0.5)));
    if (!running) return;
    // At least two points wide, so a run shows from its first moment.
    painter.fillRect(QRectF(0, 0, std::min(w, std::max(2.0, w * fraction)), h), barColour);
}
