/*
 * Builds file entries without touching the disk and puts a real icon view on screen, so that tests
 * can feed the canvas and scroll it. The shown view owns its canvas, so the reference from
 * canvas() is valid only while the struct lives. Scroll position and tile centres are worked out
 * anew on each call and follow later changes.
 */
#pragma once

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "views/ExplorerIconView.h"

// The name is appended to `folder` as it stands, so a folder passed here must end in a slash.
inline Entry iconEntry(const QString& name, qint64 size = 10, bool directory = false,
                       const QString& folder = QStringLiteral("/tmp/icon-canvas-test/")) {
    Entry made;
    made.url = QUrl::fromLocalFile(folder + name);
    made.directory = directory;
    made.size = size;
    made.kind = directory ? QStringLiteral("Folder") : QStringLiteral("plain text document");
    return made;
}

inline QList<Entry> iconEntries(int count, qint64 size = 10) {
    QList<Entry> made;
    for (int index = 0; index < count; ++index) made.append(iconEntry(QStringLiteral("item-%1.txt").arg(index), size));
    return made;
}

// An icon view on screen with a 600 by 400 visible area.
struct ShownIconView {
    ShownIconView() : view(std::make_unique<ExplorerIconView>()) {
        view->resize(600, 400);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ExplorerIconCanvas& canvas() const { return *view->fileCanvas; }
    QPoint origin() const {
        return {view->scrollView->horizontalScrollBar()->value(), view->scrollView->verticalScrollBar()->value()};
    }
    void wheel(QPoint angle, QPoint pixels = {}) const {
        QWheelEvent event(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), pixels, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so origin() can be read right after the call.
        QCoreApplication::sendEvent(view->scrollView->viewport(), &event);
    }
    // The middle of a tile, in canvas coordinates.
    QPoint tile(int index) const { return canvas().itemFrame(index).center().toPoint(); }
    std::unique_ptr<ExplorerIconView> view;
};
