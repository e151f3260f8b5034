// A window on a folder of 100,000 items with every row selected, against the same with nothing
// selected: a refresh (F5) and a sort (a click on a column header) each, best of five, and their
// ratios; then, once each with every row selected, what users do around such a selection:
// Ctrl+A, Escape, a search text, a switch to Large icons, a refresh there (best of five, against
// the same with nothing selected) and the switch back; then, over a scattered selection (every
// other row), a Ctrl+click, Ctrl+A and a plain click; last, a tenth of the items deleted from
// outside under a selection scattered over thousands of ranges, taken in by the window (best of
// three), against a refresh of the same folder. Prints one line per figure and, last, the
// largest of the ratios. Target: refresh and sort within 1.5 times the same with nothing
// selected, taking in within 1.5 times the refresh.
//
//   bench_selection [folder-to-create-in] [item-count]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"

#include "BestTime.h"
#include "OffscreenBench.h"

namespace {

void makeItem(const QString& root, int i) {
    const QByteArray path = QFile::encodeName(root + QStringLiteral("/item %1.txt").arg(i));
    const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // Sizes that differ, so a sort by size moves the rows about.
    if (ftruncate(fd, (i * 7919) % 100000) != 0) std::perror("ftruncate");
    close(fd);
}

void makeFolder(const QString& root, int count) {
    for (int i = 0; i < count; ++i) makeItem(root, i);
}

// The window's work and the drawing it asks for.
template <typename Work>
double settled(Work work) {
    return bestMilliseconds(1, [&] {
        work();
        QCoreApplication::processEvents();
    });
}

}  // namespace

int main(int argc, char** argv) {
    useOffscreenWindowsWithPrivateSettings();
    QApplication app(argc, argv);

    const BenchFolder bench = benchFolder(argc, argv);
    makeFolder(bench.path(), bench.count);
    std::printf("items: %d in %s\n", bench.count, qPrintable(bench.path()));

    Explorer window(QUrl::fromLocalFile(bench.path()));
    window.resize(1000, 700);
    window.show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        window.handle(&event);
    };
    bool descending = false;
    const auto headerClick = [&] {
        descending = !descending;
        window.table->header()->setSortIndicator(FileTableModel::columnOf(QStringLiteral("size")),
                                                 descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    };
    const auto measure = [&](auto work) {
        work();  // once first, so both sides start from a warm cache
        QCoreApplication::processEvents();
        return bestMilliseconds(5, [&] {
            work();
            QCoreApplication::processEvents();
        });
    };

    const double refreshNone = measure([&] { press(Qt::Key_F5); });
    const double sortNone = measure(headerClick);
    press(Qt::Key_A, Qt::ControlModifier);
    const long long selected = window.selectedCount();
    const double refreshAll = measure([&] { press(Qt::Key_F5); });
    const double sortAll = measure(headerClick);

    std::printf("selected: %lld rows in %lld range(s)\n", selected,
                (long long)window.table->selectionModel()->selection().size());
    std::printf("refresh: %.1f ms with every row selected, %.1f ms with none (%.2fx)\n", refreshAll, refreshNone,
                refreshAll / refreshNone);
    std::printf("sort: %.1f ms with every row selected, %.1f ms with none (%.2fx)\n", sortAll, sortNone,
                sortAll / sortNone);

    window.table->clearSelection();
    QCoreApplication::processEvents();
    std::printf("Ctrl+A: %.1f ms\n", settled([&] { press(Qt::Key_A, Qt::ControlModifier); }));
    std::printf("Escape: %.1f ms\n", settled([&] { press(Qt::Key_Escape); }));
    std::printf("search text: %.1f ms\n", settled([&] { window.search->setText(QStringLiteral("item")); }));
    std::printf("search text cleared: %.1f ms\n", settled([&] { window.search->clear(); }));
    std::printf("to Large icons: %.1f ms\n", settled([&] { window.setViewMode(2); }));
    const double iconsAll = measure([&] { press(Qt::Key_F5); });
    window.table->clearSelection();
    const double iconsNone = measure([&] { press(Qt::Key_F5); });
    std::printf("refresh in Large icons: %.1f ms with every row selected, %.1f ms with none (%.2fx)\n", iconsAll,
                iconsNone, iconsAll / iconsNone);
    press(Qt::Key_A, Qt::ControlModifier);
    std::printf("back to Details: %.1f ms\n", settled([&] { window.setViewMode(6); }));
    std::printf("still selected: %d rows in %lld range(s)\n", window.selectedCount(),
                (long long)window.table->selectionModel()->selection().size());
    // A selection that a sort has scattered: every other row, one range each.
    std::set<int> everyOther;
    for (int row = 0; row < window.entries.size(); row += 2) everyOther.insert(row);
    const auto scatter = [&] {
        selectExactly(window.table, everyOther);
        QCoreApplication::processEvents();
    };
    scatter();
    std::printf("scattered: %d rows in %lld range(s)\n", window.selectedCount(),
                (long long)window.table->selectionModel()->selection().size());
    QItemSelectionModel* selection = window.table->selectionModel();
    const QModelIndex second = window.table->model()->index(1, 0);
    std::printf("Ctrl+click in it: %.1f ms\n", settled([&] {
                    selection->select(second, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
                }));
    std::printf("Ctrl+A over it: %.1f ms\n", settled([&] { press(Qt::Key_A, Qt::ControlModifier); }));
    scatter();
    std::printf("a click in it: %.1f ms\n", settled([&] {
                    selection->select(second, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                }));

    // Items deleted by another program under a scattered selection: a block of a tenth of the
    // rows selected in name order and scattered by a sort by size, then every tenth item by
    // name removed; the window takes the removals in, against a refresh of the same folder
    // under the same selection.
    const int nameColumn = FileTableModel::columnOf(QStringLiteral("name"));
    const int sizeColumn = FileTableModel::columnOf(QStringLiteral("size"));
    const auto scatterBlock = [&] {
        window.table->header()->setSortIndicator(nameColumn, Qt::AscendingOrder);
        std::set<int> block;
        for (int row = int(window.entries.size()) * 4 / 10; row < int(window.entries.size()) * 5 / 10; ++row)
            block.insert(row);
        selectExactly(window.table, block);
        window.table->header()->setSortIndicator(sizeColumn, Qt::AscendingOrder);
        QCoreApplication::processEvents();
    };
    QList<QByteArray> removed;
    for (int i = 3; i < bench.count; i += 10)
        removed.append(QFile::encodeName(bench.path() + QStringLiteral("/item %1.txt").arg(i)));
    long long scatteredRanges = 0;
    double takeInBest = 1e300;
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            for (int i = 3; i < bench.count; i += 10) makeItem(bench.path(), i);
            window.takeInChanges();
            QCoreApplication::processEvents();
        }
        scatterBlock();
        scatteredRanges = (long long)window.table->selectionModel()->selection().size();
        for (const QByteArray& path : removed) unlink(path.constData());
        takeInBest = std::min(takeInBest, settled([&] { window.takeInChanges(); }));
    }
    const long long remaining = window.entries.size();
    const double refreshScattered = measure([&] { press(Qt::Key_F5); });
    std::printf("taking in %lld removed rows under %lld selected range(s): %.1f ms, a refresh of the %lld rows "
                "%.1f ms (%.2fx)\n",
                (long long)removed.size(), scatteredRanges, takeInBest, remaining, refreshScattered,
                takeInBest / refreshScattered);
    std::printf("ratio: %.2f\n",
                std::max({refreshAll / refreshNone, sortAll / sortNone, takeInBest / refreshScattered}));
    return 0;
}
