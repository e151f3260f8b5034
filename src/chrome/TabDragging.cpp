// Dragging a tab: the session's record, its start on a tab view, its data, and what its end
// does (nothing, or tearing the tab off into a window of its own under the pointer).
#include "chrome/TabDragging.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include "app/AppDelegate.h"
#include "chrome/SmoothScrolling.h"
#include "chrome/TabView.h"
#include "chrome/WindowFrames.h"
#include "explorer/Explorer.h"
#include "platform/Pasteboard.h"

namespace {

std::weak_ptr<TarnTabDrag>& activeSlot() {
    static std::weak_ptr<TarnTabDrag> slot;
    return slot;
}

// Notes an Escape during the drag and lets every key go on: the platform's drag loop cancels
// the drag on Escape itself, but answers a cancelled drag like one nobody took.
class EscapeMonitor : public QObject {
public:
    explicit EscapeMonitor(std::weak_ptr<TarnTabDrag> drag) : drag(std::move(drag)) {
        qApp->installEventFilter(this);
        // The drag loop installs its own filter, which keeps every key to itself, once it runs;
        // installed again from inside the loop, this one sees the keys first.
        QTimer::singleShot(0, this, [this] { qApp->installEventFilter(this); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            if (const std::shared_ptr<TarnTabDrag> running = drag.lock()) running->cancelled = true;
        return false;
    }

private:
    std::weak_ptr<TarnTabDrag> drag;
};

}  // namespace

TarnTabDrag::TarnTabDrag(Explorer* source, const QUuid& id) : source(source), id(id) {}

const QString& TarnTabDrag::type() {
    static const QString name = QStringLiteral("local.merrit.tarnwell.tab");
    return name;
}

TarnTabDrag* TarnTabDrag::active() { return activeSlot().lock().get(); }

QString TarnTabDrag::idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QMimeData* TarnTabDrag::payload(const QUuid& id) {
    auto* data = new QMimeData;
    data->setData(type(), idText(id).toUtf8());
    return data;
}

bool TarnTabDrag::matchesActive(const QObject* dragSource, const QMimeData* data) {
    const TarnTabDrag* drag = active();
    if (!drag || !dragSource || !data || !data->hasFormat(type())) return false;
    return QString::fromUtf8(data->data(type())) == idText(drag->id);
}

bool TarnTabDrag::closeWhenDragEnds(Explorer* window) {
    TarnTabDrag* drag = active();
    if (!drag) return false;
    window->hide();
    if (!drag->heldWindows.contains(window)) drag->heldWindows.append(window);
    return true;
}

bool TarnTabDrag::deleteWhenDragEnds(ExplorerTabView* view) {
    TarnTabDrag* drag = active();
    if (!drag || drag->sourceView != view) return false;
    view->hide();
    drag->heldViews.append(view);
    return true;
}

ActiveTabDrag::ActiveTabDrag(std::shared_ptr<TarnTabDrag> drag) : drag(std::move(drag)) {
    activeSlot() = this->drag;
    this->drag->keyMonitor = new EscapeMonitor(this->drag);
}

ActiveTabDrag::~ActiveTabDrag() { end(); }

void ActiveTabDrag::end() {
    if (!drag) return;
    const std::shared_ptr<TarnTabDrag> ended = std::move(drag);
    delete ended->keyMonitor.data();
    if (activeSlot().lock() == ended) activeSlot().reset();
    for (const QPointer<ExplorerTabView>& view : std::as_const(ended->heldViews))
        if (view) view->deleteLater();
    for (const QPointer<Explorer>& window : std::as_const(ended->heldWindows))
        if (window) window->close();
}

void beginTabDragSession(ExplorerTabView* view, QMouseEvent* event) {
    auto drag = std::make_shared<TarnTabDrag>(view->owner, view->tabID);
    drag->sourceView = view;
    ActiveTabDrag session(drag);

    auto* carried = new QDrag(view);
    carried->setMimeData(TarnTabDrag::payload(view->tabID));
    // The picture is the tab as it looks now, lying exactly over it.
    carried->setPixmap(view->grab());
    carried->setHotSpot(event->position().toPoint());
    const Qt::DropAction operation = runDrag(carried, Qt::MoveAction, Qt::MoveAction);
    const QPoint release = QCursor::pos();
    session.end();
    endTabDrag(*drag, release, operation != Qt::IgnoreAction);
}

void endTabDrag(const TarnTabDrag& drag, QPoint release, bool taken) {
    if (drag.cancelled || drag.accepted || taken || !drag.source) return;
    // A release over any window's title strip never tears the tab off, even where that strip
    // refused the drop.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        for (Explorer* window : std::as_const(delegate->windows)) {
            if (!window->isVisible() || !window->tabScroll) continue;
            const QWidget* strip = window->tabScroll->parentWidget();
            if (strip && strip->rect().contains(strip->mapFromGlobal(release))) return;
        }
    }
    Explorer* torn = drag.source->detachTab(drag.id);
    if (!torn) return;
    QScreen* screen = QGuiApplication::screenAt(release);
    if (!screen) screen = screenHolding(windowFrame(torn));
    if (!screen) return;
    applyWindowFrame(torn, tornOffWindowFrame(release, windowFrame(torn).size(), screen->availableGeometry()));
}
