// The window's tab strip: one tab view per tab, kept in step with the window's tabs, shared
// out over the strip's width, scrolled by pages and by the wheel.
#include "explorer/Explorer.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "chrome/ControlBuilders.h"
#include "chrome/SmoothScrolling.h"
#include "chrome/TabDragging.h"
#include "chrome/TabStripLayout.h"
#include "chrome/TabView.h"
#include "explorer/FolderName.h"
#include "platform/NativePath.h"
#include "platform/ReduceMotion.h"
#include "settings/FolderColors.h"

namespace {

constexpr int tabHeight = 38;
constexpr int slideMilliseconds = 180;
constexpr int closeMilliseconds = 120;
constexpr int pageMilliseconds = 160;
constexpr int entranceDrop = 5;  // new tabs rise this far as they fade in; closing ones sink

QGraphicsOpacityEffect* fadeOf(QWidget* view) {
    return qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
}

// Reuses an existing effect, so a view caught in the middle of a fade keeps the same object; a new
// effect belongs to the view.
QGraphicsOpacityEffect* setFade(QWidget* view, qreal opacity) {
    QGraphicsOpacityEffect* fade = fadeOf(view);
    if (!fade) {
        fade = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(fade);
    }
    fade->setOpacity(opacity);
    return fade;
}

// A fully opaque view draws without the effect: effects render through an offscreen pixmap.
void clearFade(QWidget* view) {
    // Setting a null effect deletes the one installed, so pointers from fadeOf() must not be kept
    // past this call.
    if (view->graphicsEffect()) view->setGraphicsEffect(nullptr);
}

// No start value is set, so the animation begins from whatever the property holds when it starts.
// This lets an interrupted slide or fade carry on from where it stands instead of jumping.
QPropertyAnimation* easeOut(QObject* target, const QByteArray& property, const QVariant& end, int milliseconds,
                            QObject* parent) {
    auto* animation = new QPropertyAnimation(target, property, parent);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(end);
    return animation;
}

QString tabPath(const QUrl& url) {
    // Other URLs show their path part only, without scheme or host.
    return url.isLocalFile() ? displayText(nativePath(url)) : url.path();
}

}  // namespace

// The order comes from `tabs`, not from the map of views. A tab without a view is skipped, so
// positions in this list match tab indexes only after rebuildTabs() has created the missing views.
QList<ExplorerTabView*> Explorer::orderedTabViews() const {
    QList<ExplorerTabView*> views;
    for (const TabState& tab : tabs)
        if (ExplorerTabView* view = tabViews.value(tab.id)) views.append(view);
    return views;
}

bool Explorer::animateTabs() const { return isVisible() && !reduceMotion(); }

// Brings the views in line with `tabs` by id: views without a tab are retired, tabs without a view
// get one, every remaining view is refreshed, and layoutTabs() then places them. Since views are
// matched by id, reordering tabs keeps their views and lets them slide.
void Explorer::rebuildTabs() {
    const bool animated = animateTabs();
    QSet<QUuid> live;
    for (const TabState& tab : tabs) live.insert(tab.id);

    // Views of tabs that are gone leave the strip. A closing view is no longer found by id,
    // but stays visible until its fade ends.
    QList<QPointer<ExplorerTabView>> closing;
    // erase() returns the following entry, so the iterator is advanced by hand only for views that
    // stay.
    for (auto it = tabViews.begin(); it != tabViews.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        ExplorerTabView* view = it.value();
        it = tabViews.erase(it);
        // A closing view may stay on screen during its fade, so its callback is dropped and its
        // buttons are disabled first.
        view->isClosing = true;
        view->activate = nullptr;
        view->titleButton->setEnabled(false);
        view->closeButton->setEnabled(false);
        // The dragged tab's view is where its drag loop runs: it goes when the drag has ended.
        if (TarnTabDrag::deleteWhenDragEnds(view)) continue;
        // Deleted later: the press that closed the tab may still be inside its close button.
        if (!animated) {
            view->hide();
            view->deleteLater();
        } else {
            closing.append(view);
        }
    }
    if (!closing.isEmpty()) {
        auto* group = new QParallelAnimationGroup(this);
        for (ExplorerTabView* view : closing) {
            // A tab closed while still fading in starts from its present opacity, say 0.4, rather
            // than flashing to 1.
            group->addAnimation(easeOut(setFade(view, fadeOf(view) ? fadeOf(view)->opacity() : 1), "opacity", 0.0,
                                        closeMilliseconds, group));
            group->addAnimation(easeOut(view, "pos", QPoint(view->x(), entranceDrop), closeMilliseconds, group));
        }
        // The list holds guarded pointers because a view can be destroyed with its parent before
        // the fade ends.
        connect(group, &QAbstractAnimation::finished, this, [closing] {
            for (const QPointer<ExplorerTabView>& view : closing)
                if (view) view->deleteLater();
        });
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // Ids of the tabs that get a view in this pass; layoutTabs() gives only these the entrance.
    QSet<QUuid> inserted;
    QPointer<Explorer> weak(this);
    for (int i = 0; i < tabs.size(); ++i) {
        const TabState& tab = tabs[i];
        // The form without braces has 36 characters, the only length detachTabMenu() accepts.
        const QString idText = tab.id.toString(QUuid::WithoutBraces);
        ExplorerTabView* view = tabViews.value(tab.id);
        if (!view) {
            // Built without an action because the handler must pass the button itself: selectTab()
            // reads the tab id from its object name.
            FlatButton* title = button(folderName(tab.url), {}, this);
            title->setIconSize(QSize(20, 18));
            title->setContentAlignment(Qt::AlignLeft);
            title->setTitleElideMode(Qt::ElideMiddle);
            title->setFeedback(FlatButton::Feedback::tabLabel);
            connect(title, &QAbstractButton::clicked, this, [weak, title] {
                if (weak) weak->selectTab(title);
            });
            FlatButton* close = button({}, QStringLiteral("xmark"), this, {}, 26);
            setPlainToolTip(close, QStringLiteral("Close tab · Ctrl+W"));
            close->setFeedback(FlatButton::Feedback::tabClose);
            connect(close, &QAbstractButton::clicked, this, [weak, close] {
                if (weak) weak->closeTabButton(close);
            });
            view = new ExplorerTabView(tab.id, i == active, title, close, tabBar);
            auto* detach = new QAction(QStringLiteral("Move tab to new window"), view);
            connect(detach, &QAction::triggered, this, [weak, detach] {
                if (weak) weak->detachTabMenu(detach->data().toString());
            });
            // The view and both its buttons share one action, so a right click anywhere on the tab
            // offers it.
            for (QWidget* target : {static_cast<QWidget*>(view), static_cast<QWidget*>(close),
                                    static_cast<QWidget*>(title)}) {
                target->addAction(detach);
                target->setContextMenuPolicy(Qt::ActionsContextMenu);
            }
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            view->show();
            tabViews.insert(tab.id, view);
            inserted.insert(tab.id);
        }
        view->owner = this;
        // Set again every time: a navigation shows the new folder's glyph.
        view->titleButton->setIcon(FolderColors::shared().icon(tab.url));
        view->titleButton->setObjectName(idText);
        view->closeButton->setObjectName(idText);
        for (QAction* action : view->actions()) action->setData(idText);
        const QUuid id = tab.id;
        // Captures the id, not the index, which shifts when tabs are moved or closed. The callback
        // is not a connection that ends with the window, hence the weak pointer.
        view->activate = [weak, id] {
            if (weak) weak->activateTabID(id);
        };
        view->update(i == active, folderName(tab.url), tabPath(tab.url));
    }
    layoutTabs(animated, inserted);
}

void Explorer::layoutTabs(bool animated, const QSet<QUuid>& inserted) {
    // Returning on an empty list also ensures that the active index used for scrolling below can
    // refer to a tab.
    if (tabs.isEmpty() || !tabScroll || !tabBar) return;
    const int n = int(tabs.size());
    const TabStripMetrics metrics = tabStripMetrics(width(), n, tabGap, tabMinimumWidth, tabMaximumWidth);
    tabDocumentWidth = metrics.documentWidth;
    // Widgets need whole pixels; the unrounded width stays in tabDocumentWidth for the scroll
    // computations.
    const int documentWidth = int(std::lround(tabDocumentWidth));

    if (tabOverflowControls) {
        // The overflow controls take up width only while the tabs do not fit.
        tabOverflowWidth = metrics.overflows ? 52 : 0;
        tabOverflowControls->setFixedWidth(tabOverflowWidth);
        tabOverflowControls->setVisible(metrics.overflows);
    }
    // The strip is never wider than its tabs: with 400 of tabs and room for 900 it is 400 wide.
    tabViewportWidth = int(std::lround(std::min(metrics.documentWidth, metrics.viewport)));
    tabScroll->setFixedWidth(tabViewportWidth);
    tabBar->resize(documentWidth, tabHeight);
    // Applies the widths just set now rather than on a later pass of the event loop, before the
    // scroll position is worked out.
    if (layout()) layout()->activate();

    // A slide stopped early leaves its views partway and does not emit finished, so their fades
    // remain; the loop below picks both up and leads them to the new frames.
    if (tabAnimation) tabAnimation->stop();
    auto* group = new QParallelAnimationGroup(this);
    const QList<ExplorerTabView*> views = orderedTabViews();
    for (int k = 0; k < views.size(); ++k) {
        ExplorerTabView* view = views[k];
        const TabEdges edges = tabEdges(k, metrics.tabWidth, tabGap);
        const QRect frame(edges.left, 0, edges.right - edges.left, tabHeight);
        if (!animated) {
            view->setGeometry(frame);
            clearFade(view);
            continue;
        }
        // A new view starts 5 pixels low and fully transparent. The two steps below then see a
        // differing frame and a fade, and animate both to their end.
        if (inserted.contains(view->tabID)) {
            view->setGeometry(frame.translated(0, entranceDrop));
            setFade(view, 0);
        }
        if (view->geometry() != frame) group->addAnimation(easeOut(view, "geometry", frame, slideMilliseconds, group));
        if (QGraphicsOpacityEffect* fade = fadeOf(view))
            group->addAnimation(easeOut(fade, "opacity", 1.0, slideMilliseconds, group));
    }
    // Nothing moves or fades, which is always so without animation, so the group is discarded
    // instead of started.
    if (group->animationCount() == 0) {
        delete group;
    } else {
        QPointer<Explorer> weak(this);
        connect(group, &QAbstractAnimation::finished, this, [weak] {
            if (!weak) return;
            // Closing views have already left tabViews, so their own fade is not cut short here.
            for (ExplorerTabView* view : weak->tabViews) clearFade(view);
            weak->scheduleHoverRefresh();
        });
        tabAnimation = group;
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // The active tab comes into view at once. The scroll range is set here as well: the
    // strip's own range follows only once the new widths have been laid out.
    QScrollBar* bar = tabScroll->horizontalScrollBar();
    bar->setRange(0, std::max(0, documentWidth - tabViewportWidth));
    // A wheel or page scroll still running would overwrite the value set below.
    tabScroll->stopSmoothing();
    if (tabScrollAnimation) tabScrollAnimation->stop();
    // Computed from the index, not from the view, whose geometry may still be sliding.
    const TabEdges shown = tabEdges(active, metrics.tabWidth, tabGap);
    bar->setValue(int(std::lround(
        revealOffset(bar->value(), tabViewportWidth, shown.left, shown.right, metrics.documentWidth))));

    updateTabScrollButtons();
    scheduleHoverRefresh();
}

void Explorer::revealActiveTab() { layoutTabs(); }

void Explorer::updateTabScrollButtons() {
    if (!tabBackButton || !tabForwardButton || !tabScroll) return;
    const double offset = tabScroll->contentOffset().x();
    // Half a pixel of tolerance absorbs the rounding of widths. At offset 300 with a viewport of
    // 500 and tabs of 800.3, 800 is not below 799.8, so the forward button is disabled although
    // 0.3 remains.
    tabBackButton->setEnabled(offset > 0.5);
    tabForwardButton->setEnabled(offset + tabViewportWidth < tabDocumentWidth - 0.5);
}

void Explorer::scrollTabs(double direction) {
    if (!tabScroll) return;
    tabScroll->stopSmoothing();
    if (tabScrollAnimation) tabScrollAnimation->stop();
    // The page is measured from the present offset, so a press during a running slide continues
    // from where that slide was stopped.
    const double target =
        pageOffset(tabScroll->contentOffset().x(), tabViewportWidth, tabDocumentWidth, tabMinimumWidth, direction);
    QScrollBar* bar = tabScroll->horizontalScrollBar();
    if (!animateTabs()) {
        bar->setValue(int(std::lround(target)));
        updateTabScrollButtons();
        scheduleHoverRefresh();
        return;
    }
    QPropertyAnimation* slide = easeOut(bar, "value", int(std::lround(target)), pageMilliseconds, this);
    QPointer<Explorer> weak(this);
    // The buttons depend on the offset, so they are brought up to date once the slide has arrived.
    connect(slide, &QAbstractAnimation::finished, this, [weak] {
        if (!weak) return;
        weak->updateTabScrollButtons();
        weak->scheduleHoverRefresh();
    });
    tabScrollAnimation = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void Explorer::scrollTabsLeft() { scrollTabs(-1); }
void Explorer::scrollTabsRight() { scrollTabs(1); }
