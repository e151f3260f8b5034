// Keys of the focused icon canvas: its own navigation keys first, then the owner (the window's
// shortcuts), then type-select for printable characters.
#include <QElapsedTimer>
#include <QKeyEvent>

#include "views/ExplorerIconView.h"

namespace {

// Seconds on a clock that only moves forward, for key events that carry no time of their own
// (those a program sends itself).
double steadySeconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    // Away from zero, where a run's last key time starts.
    return 1000.0 + clock.nsecsElapsed() / 1e9;
}

}  // namespace

void ExplorerIconCanvas::keyPressEvent(QKeyEvent* event) {
    if (handleNavigation(event)) {
        event->accept();
        return;
    }
    if (owner && owner->onKeyDown && owner->onKeyDown(event)) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers held = event->modifiers();
    const bool commandHeld = held & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (!commandHeld && typeSelectCharacters(event->text())) {
        typeSelect(event->text(), event->timestamp() ? event->timestamp() / 1000.0 : steadySeconds());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ExplorerIconCanvas::handleNavigation(QKeyEvent* event) {
    const QWidget* viewport = owner ? owner->scrollView->viewport() : nullptr;
    const IconKeyOutcome outcome = navigationOutcome(
        event, iconSteps(mode, columns(), rowsPerColumn(), cellSize().height(), layout.gap,
                         viewport ? std::optional<double>(viewport->height()) : std::nullopt));
    if (!outcome.used) return false;
    anchorIndex = outcome.state.anchorIndex;
    controlFocusMode = outcome.state.controlFocusMode;
    if (outcome.commit) {
        commitSelection(outcome.state.selection, outcome.state.focusIndex);
    } else {
        focusIndex = outcome.state.focusIndex;
        QWidget::update();
    }
    if (outcome.reveal) {
        scrollToItem(*outcome.reveal);
        typePrefix.clear();
    }
    return true;
}

void ExplorerIconCanvas::typeSelect(const QString& text, double timestamp) {
    const std::optional<int> match = typeSelectMatch(typePrefix, lastTypeTime, text, timestamp, focusIndex,
                                                     int(entries.size()), [this](int index) {
                                                         return entries.at(index).name();
                                                     });
    if (!match) return;
    anchorIndex = *match;
    controlFocusMode = false;
    commitSelection({*match}, *match);
    scrollToItem(*match);
}
