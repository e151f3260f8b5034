// The preview panel and the explorer window's side of it.
#include "panels/PreviewPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <QWindow>

#include "chrome/ControlBuilders.h"
#include "chrome/DialogKeys.h"
#include "chrome/GlassChrome.h"
#include "explorer/ByteCount.h"
#include "explorer/CountText.h"
#include "explorer/Entry.h"
#include "explorer/Explorer.h"
#include "panels/PreviewView.h"
#include "platform/NativePath.h"

namespace {

// The pointer becomes null by itself when the panel is deleted, so sharedPreviewPanel() can tell
// that it has to make a new one.
QPointer<PreviewPanel>& sharedPanel() {
    static QPointer<PreviewPanel> panel;
    return panel;
}

}  // namespace

PreviewPanel* PreviewPanel::sharedPreviewPanel() {
    if (!sharedPanel()) {
        sharedPanel() = new PreviewPanel;
        // Gone with the program's last turn of the loop, before the application object.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, sharedPanel().data(), &QObject::deleteLater);
    }
    return sharedPanel().data();
}

bool PreviewPanel::sharedPreviewPanelExists() { return !sharedPanel().isNull(); }

PreviewPanel::PreviewPanel() : QWidget(nullptr, Qt::Tool) {
    setWindowTitle(QStringLiteral("Preview"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(360, 300);
    resize(760, 580);

    // The buttons ask for the neighbouring index without checking the ends;
    // setCurrentPreviewItemIndex() does the clamping.
    previousButton = button({}, QStringLiteral("chevron.left"), nullptr, [this] { setCurrentPreviewItemIndex(index - 1); }, 30);
    nextButton = button({}, QStringLiteral("chevron.right"), nullptr, [this] { setCurrentPreviewItemIndex(index + 1); }, 30);
    setPlainToolTip(previousButton, QStringLiteral("Previous item"));
    setPlainToolTip(nextButton, QStringLiteral("Next item"));
    previousButton->setAccessibleName(QStringLiteral("Previous item"));
    nextButton->setAccessibleName(QStringLiteral("Next item"));
    position = label({}, 12, muted);
    facts = label({}, 12, muted);
    facts->setElideMode(Qt::ElideMiddle);
    facts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QWidget* top = stack({previousButton, nextButton, position, facts}, 6);
    top->setFixedHeight(30);
    // Item 3, counted from 0, is `facts`: it takes the width the others leave. The cast relies on
    // stack() using a horizontal box layout.
    static_cast<QHBoxLayout*>(top->layout())->setStretch(3, 1);

    preview = new PreviewView(PreviewView::Style::normal);
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // When showCurrent() sets a new item, the facts line stays blank while the preview is loading;
    // this signal fills it in afterwards.
    connect(preview, &PreviewView::previewShown, this, &PreviewPanel::showFacts);
    auto* grip = new QSizeGrip(this);
    grip->setFixedSize(14, 14);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 14, 6);
    column->setSpacing(8);
    column->addWidget(top);
    column->addWidget(preview, 1);
    column->addWidget(grip, 0, Qt::AlignRight | Qt::AlignBottom);
    styleExplorerAuxiliaryWindow(this);
    closeOnDialogKeys(this);

    // Another window becoming key takes the panel over, if it wants it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // `now` is null when no widget of the program has the focus; the panel then keeps its
        // controller.
        if (!isVisible() || !now) return;
        QWidget* key = now->window();
        if (key == this || key == controllerWindow) return;
        if (dynamic_cast<PreviewPanelController*>(key)) {
            updateController(key);
            reloadData();
        }
    });
    showCurrent();
}

void PreviewPanel::makeKeyAndOrderFront(QWidget* keyWindow) {
    // The controller is settled before anything else, because both the centring and the transient
    // parent below use controllerWindow.
    updateController(keyWindow ? keyWindow : QApplication::activeWindow());
    show();
    if (!placed) {
        placed = true;
        // Centred on the screen of the window that opened it the first time; afterwards it
        // comes back where the user left it.
        centreOnScreen(this, controllerWindow);
    }
    // A widget has no window handle until its native window exists, which show() sees to, so this
    // cannot come earlier.
    if (controllerWindow && windowHandle() && controllerWindow->windowHandle())
        windowHandle()->setTransientParent(controllerWindow->windowHandle());
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}

void PreviewPanel::orderOut() {
    // Hidden first, so that the emptying done by letGo() is not seen on screen.
    hide();
    letGo();
}

void PreviewPanel::updateController(QWidget* keyWindow) {
    if (!keyWindow || keyWindow == this || keyWindow == controllerWindow) return;
    auto* candidate = dynamic_cast<PreviewPanelController*>(keyWindow);
    // The present controller keeps the panel until the new window has agreed to take it; a refusal
    // changes nothing.
    if (!candidate || !candidate->acceptsPreviewPanelControl(this)) return;
    // Has to run before the new window is stored, since it ends control for whichever window
    // controllerWindow holds. It also clears the source, so beginPreviewPanelControl() must come
    // after it.
    letGo();
    controllerWindow = keyWindow;
    // A controller that goes away is only forgotten: nothing of it may be called by then.
    controllerGone = connect(keyWindow, &QObject::destroyed, this, [this] {
        // Emptied before orderOut(), so that letGo() finds no window on which to call
        // endPreviewPanelControl().
        controllerWindow = nullptr;
        orderOut();
    });
    candidate->beginPreviewPanelControl(this);
}

void PreviewPanel::letGo() {
    QWidget* previous = controllerWindow.data();
    // Emptied before the old controller is told, so a call back into the panel from there finds no
    // controller, and a second letGo() tells nobody.
    controllerWindow = nullptr;
    disconnect(controllerGone);
    if (previous) {
        if (auto* controller = dynamic_cast<PreviewPanelController*>(previous)) controller->endPreviewPanelControl(this);
    }
    // Cleared here too, so that the source is gone even if the controller leaves it set.
    source = nullptr;
    count = 0;
    index = 0;
    showCurrent();
}

void PreviewPanel::setDataSource(QObject* dataSource) { source = dataSource; }

std::optional<QUrl> PreviewPanel::itemAt(int at) const {
    // A source that has been destroyed or does not offer the interface comes out as null and gives
    // no item, just like a negative index.
    auto* answers = dynamic_cast<PreviewPanelDataSource*>(source.data());
    if (!answers || at < 0) return std::nullopt;
    return answers->previewPanel(const_cast<PreviewPanel*>(this), at);
}

QList<QUrl> PreviewPanel::items() const {
    QList<QUrl> all;
    auto* answers = dynamic_cast<PreviewPanelDataSource*>(source.data());
    const int total = answers ? answers->numberOfPreviewItems(const_cast<PreviewPanel*>(this)) : 0;
    for (int at = 0; at < total; ++at)
        if (const std::optional<QUrl> url = itemAt(at)) all.append(*url);
    return all;
}

void PreviewPanel::reloadData() {
    auto* answers = dynamic_cast<PreviewPanelDataSource*>(source.data());
    count = answers ? answers->numberOfPreviewItems(this) : 0;
    // The item on show stays on show while it is still among the items.
    const std::optional<QUrl> showing = preview->previewItem();
    // With the third of five items on show and the first then deselected, the search finds it at
    // index 1 and it stays. When it is no longer among the items, index 0 shows the first.
    index = 0;
    for (int at = 0; showing && at < count; ++at)
        if (itemAt(at) == showing) {
            index = at;
            break;
        }
    showCurrent();
}

void PreviewPanel::setCurrentPreviewItemIndex(int wanted) {
    // Without items the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. Otherwise the ends hold: of three items, index 2 asked to go to 3 stays at 2.
    if (count == 0) return;
    index = std::clamp(wanted, 0, count - 1);
    showCurrent();
}

void PreviewPanel::showCurrent() {
    const std::optional<QUrl> url = count > 0 ? itemAt(index) : std::nullopt;
    // An unchanged item is not set again, so a reload that keeps it leaves its preview as it
    // stands.
    if (url != preview->previewItem()) preview->setPreviewItem(url);
    const bool several = count > 1;
    previousButton->setVisible(several);
    nextButton->setVisible(several);
    // Without items both buttons come out disabled, as neither 0 > 0 nor 0 < -1 holds.
    previousButton->setEnabled(index > 0);
    nextButton->setEnabled(index < count - 1);
    position->setText(several ? countNumber(index + 1) + QStringLiteral(" of ") + countNumber(count) : QString());
    if (!url) {
        setWindowTitle(QStringLiteral("Preview"));
        facts->setText({});
        return;
    }
    QString name = displayText(nativeName(*url));
    // The root folder has no name of its own, so its path becomes the title.
    if (name.isEmpty()) name = displayText(nativePath(*url));
    setWindowTitle(name);
    // The item's kind and size come with its preview, which looks at it off the window's thread.
    showFacts();
}

void PreviewPanel::showFacts() {
    const std::optional<QUrl> url = preview->previewItem();
    if (!url || preview->loading()) {
        facts->setText({});
        return;
    }
    const Entry entry(*url, preview->itemFacts(), displayText(nativeName(*url)));
    facts->setText(entry.directory ? entry.kind : entry.kind + QStringLiteral(" \u00B7 ") + formatByteCount(entry.size));
}

void PreviewPanel::closeEvent(QCloseEvent* event) {
    // Only the panel closes: its controller lets go, and nothing of that window runs.
    letGo();
    event->accept();
}

void PreviewPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space: orderOut(); return;
    case Qt::Key_Left:
    case Qt::Key_Up: setCurrentPreviewItemIndex(index - 1); return;
    case Qt::Key_Right:
    case Qt::Key_Down: setCurrentPreviewItemIndex(index + 1); return;
    default: QWidget::keyPressEvent(event);
    }
}

// ---- The explorer window's side ----

bool Explorer::acceptsPreviewPanelControl(PreviewPanel*) { return true; }

void Explorer::beginPreviewPanelControl(PreviewPanel* panel) {
    if (!panel) return;
    panel->setDataSource(this);
    // The panel has nothing to show once this window closes.
    connect(this, &Explorer::windowClosing, panel, [this, panel] {
        // Asked when the signal comes, so a window that no longer controls the panel does not
        // close it for another.
        if (panel->controller() == this) panel->orderOut();
    });
}

void Explorer::endPreviewPanelControl(PreviewPanel* panel) {
    if (!panel) return;
    // Undoes the connection made when control began; otherwise each new turn of control would add
    // one more.
    disconnect(this, &Explorer::windowClosing, panel, nullptr);
    if (panel->dataSource() == this) panel->setDataSource(nullptr);
}

int Explorer::numberOfPreviewItems(PreviewPanel*) { return int(selected().size()); }

std::optional<QUrl> Explorer::previewPanel(PreviewPanel*, int index) {
    const QList<Entry> chosen = selected();
    // The selection is read afresh at each call and may have shrunk since the panel counted it, so
    // an index past the end is answered with no item.
    if (index < 0 || index >= chosen.size()) return std::nullopt;
    return chosen[index].url;
}

void Explorer::quickLook() {
    if (selected().isEmpty()) return;
    PreviewPanel* panel = PreviewPanel::sharedPreviewPanel();
    if (!panel) return;
    // A second request closes the open panel, which makes this a toggle.
    if (panel->isVisible()) {
        panel->orderOut();
        return;
    }
    panel->makeKeyAndOrderFront(this);
    // Needed after the panel is shown: taking control sets the source but leaves the count at 0,
    // and only reloadData() asks for the items.
    panel->reloadData();
}

bool Explorer::quickLookVisible() const {
    // The existence test comes first because sharedPreviewPanel() would make a panel merely to
    // find it not visible.
    return PreviewPanel::sharedPreviewPanelExists() && PreviewPanel::sharedPreviewPanel()->isVisible();
}

void Explorer::dismissQuickLook() {
    if (quickLookVisible()) PreviewPanel::sharedPreviewPanel()->orderOut();
}
