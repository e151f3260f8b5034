// The icon view with a 100,000-entry folder in Large icons: the time of one layout pass, of the
// update a window makes on a new listing and on a selection change, and of painting the visible
// area (the first paint, which looks up icons, and a repaint); and how many items asked for an
// icon. Targets: a layout pass within 50 ms, a paint within 16 ms; only visible tiles ask.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "views/ExplorerIconView.h"

namespace {

const char* const extensions[] = {"txt", "png", "pdf", "mp3", "cpp", "zip", "jpg", "md", "csv", "docx"};

QList<Entry> folderOf(int count) {
    QList<Entry> entries;
    entries.reserve(count);
    for (int index = 0; index < count; ++index) {
        Entry entry;
        entry.directory = index % 40 == 0;
        const QString name = entry.directory ? QStringLiteral("Folder %1").arg(index, 6, 10, QChar('0'))
                                             : QStringLiteral("file-%1.%2").arg(index, 6, 10, QChar('0'))
                                                   .arg(QLatin1String(extensions[index % 10]));
        entry.url = QUrl::fromLocalFile(QStringLiteral("/bench/large folder/") + name);
        entry.size = 1000 + index;
        entry.kind = entry.directory ? QStringLiteral("File folder") : QStringLiteral("Document");
        entries.append(entry);
    }
    return entries;
}

// Median and best of `runs` timings of `work`, in milliseconds.
std::pair<double, double> measure(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

void report(const char* what, std::pair<double, double> times, double target = 0) {
    if (target > 0)
        std::printf("%-44s median %9.4f ms  best %9.4f ms  (target %.0f ms: %s)\n", what, times.first, times.second,
                    target, times.first <= target ? "met" : "MISSED");
    else
        std::printf("%-44s median %9.4f ms  best %9.4f ms\n", what, times.first, times.second);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = 100000;
    const QList<Entry> entries = folderOf(count);

    ExplorerIconView view;
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    ExplorerIconCanvas& canvas = *view.fileCanvas;

    report("new listing of 100,000 (update, Large icons)", measure(5, [&] {
               // A copy of the list, as a fresh listing would bring.
               view.update(QList<Entry>(entries.begin(), entries.end()), IndexSet{}, 2);
           }));
    report("layout pass (Large icons)", measure(51, [&] {
               canvas.lastViewportSize = QSizeF();
               canvas.recalculateLayout();
           }), 50);
    report("selection change (update with the same list)", measure(51, [&] {
               view.update(canvas.entries, IndexSet{7}, 2);
           }));
    std::printf("document %d x %d, %d columns, %d rows\n", canvas.width(), canvas.height(), canvas.columns(),
                canvas.rowsPerColumn());

    // Paint the visible area halfway down the folder, as the window's backing store would.
    view.scrollView->scrollContentTo(QPointF(0, canvas.height() / 2.0));
    const QRect visible = canvas.visibleRect().toRect();
    QImage target(visible.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        target.fill(Qt::black);
        canvas.render(&target, QPoint(), QRegion(visible), QWidget::DrawChildren);
    };
    canvas.iconCache.clear();
    report("first paint of the visible area", measure(1, paint), 16);
    const int asked = int(canvas.iconCache.size());
    report("repaint of the visible area", measure(51, paint), 16);
    const int visibleTiles = int(canvas.layout.itemsMeeting(QRectF(visible), count).size());
    std::printf("items that asked for an icon: %d of %d (visible tiles %d, folders draw their glyph)\n", asked, count,
                visibleTiles);

    view.update(canvas.entries, IndexSet{}, 8);
    view.scrollView->scrollContentTo(QPointF(0, canvas.height() / 2.0));
    const QRect content = canvas.visibleRect().toRect();
    const auto paintContent = [&] {
        target.fill(Qt::black);
        canvas.render(&target, QPoint(), QRegion(content), QWidget::DrawChildren);
    };
    report("repaint of the visible area (Content)", measure(51, paintContent), 16);
    return 0;
}
