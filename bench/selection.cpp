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
// Then a burst of removals from outside: every item of a shown folder removed by `find -delete`,
// once alone and once while another member renames his 100 files among themselves; how long
// after `find` ended the rows still held a removed item, and the window's longest stall.
// Target: the rows equal the folder within a second of the burst's end.
//
//   bench_selection [folder-to-create-in] [item-count] [burst]
//
// `burst` runs the burst alone.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/TableSelection.h"

#include "BestTime.h"
#include "OffscreenBench.h"
#include "WindowTiming.h"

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

// The names a folder holds now, by a read of its own.
QSet<QString> namesIn(const QString& folder) {
    QSet<QString> names;
    DIR* stream = ::opendir(QFile::encodeName(folder).constData());
    while (const dirent* item = stream ? ::readdir(stream) : nullptr)
        if (qstrcmp(item->d_name, ".") != 0 && qstrcmp(item->d_name, "..") != 0) names.insert(QFile::decodeName(item->d_name));
    if (stream) ::closedir(stream);
    return names;
}

QSet<QString> rowNames(const Explorer& window) {
    QSet<QString> names;
    for (const Entry& entry : window.entries) names.insert(entry.name());
    return names;
}

// Every "item N.txt" of a shown folder (mode 2770, as a group's) removed by `find -delete` while
// the window follows it; with `renames`, another member renames his 100 files among themselves
// meanwhile, three names at a time (a to a spare name, b to a, the spare name to b), until the
// window holds no removed item. Prints how long after find's end a removed item stayed a row,
// how many were rows at its end, the window's longest stall and the bare threads' beside it,
// and whether the rows equal the folder once the renames stop.
void removalBurst(const QString& base, int count, bool renames) {
    QTemporaryDir scratch(base + QStringLiteral("/tarnwell-bench-burst-XXXXXX"));
    const QString folder = scratch.path();
    const QByteArray native = QFile::encodeName(folder);
    ::chmod(native.constData(), 02770);
    for (int i = 0; i < count; ++i) makeItem(folder, i);
    constexpr int members = 100;
    const auto memberName = [&native](int i) { return native + "/member " + QByteArray::number(i) + ".txt"; };
    if (renames)
        for (int i = 0; i < members; ++i) {
            const int fd = ::open(memberName(i).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    const qsizetype memberRows = renames ? members : 0;

    Explorer window(QUrl::fromLocalFile(folder));
    window.resize(1000, 700);
    window.show();
    QElapsedTimer patience;
    patience.start();
    while (window.entries.size() != count + memberRows && patience.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::atomic<bool> stop{false};
    std::thread renaming;
    if (renames)
        renaming = std::thread([&] {
            const QByteArray spare = native + "/member spare.txt";
            for (unsigned round = 0; !stop.load(); ++round) {
                const QByteArray a = memberName(int(round % members)), b = memberName(int((round * 7 + 1) % members));
                if (a == b) continue;
                ::rename(a.constData(), spare.constData());
                ::rename(b.constData(), a.constData());
                ::rename(spare.constData(), b.constData());
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });

    // Started and waited for by a thread of its own through posix_spawn: a fork of this process,
    // a window of 100,000 rows, would stall the window's loop, which is what is measured.
    std::atomic<bool> ended{false};
    std::thread finding;
    bool seenEnded = false;
    QElapsedTimer sinceEnd;
    qsizetype rowsAtEnd = 0;
    const Measured measured = timeInLoop(
        [&] {
            finding = std::thread([&] {
                const char* arguments[] = {"find", native.constData(), "-maxdepth", "1", "-name", "item *", "-delete", nullptr};
                pid_t child = 0;
                if (::posix_spawn(&child, "/usr/bin/find", nullptr, nullptr, const_cast<char* const*>(arguments), environ) == 0)
                    ::waitpid(child, nullptr, 0);
                ended = true;
            });
        },
        [&] {
            if (!seenEnded && ended.load()) {
                seenEnded = true;
                sinceEnd.start();
                rowsAtEnd = window.entries.size() - memberRows;
            }
            if (!seenEnded) return false;
            if (window.entries.size() > memberRows + 1 && sinceEnd.elapsed() < 60000) return false;
            for (const Entry& entry : window.entries)
                if (entry.name().startsWith(QLatin1String("item "))) return sinceEnd.elapsed() >= 60000;
            return true;
        });
    const double settled = sinceEnd.nsecsElapsed() / 1e9;
    finding.join();
    stop = true;
    if (renaming.joinable()) renaming.join();
    patience.restart();
    while (rowNames(window) != namesIn(folder) && patience.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("burst of %d removals%s: removed items left the rows %.2f s after find ended (%lld rows then), "
                "longest stall %.0f ms (bare threads %.0f ms), rows %s the folder\n",
                count, renames ? " beside a member's renames" : "", settled, (long long)rowsAtEnd,
                measured.longestStall, measured.bareStall,
                rowNames(window) == namesIn(folder) ? "equal" : "DIFFER FROM");
}

}  // namespace

int main(int argc, char** argv) {
    useOffscreenWindowsWithPrivateSettings();
    QApplication app(argc, argv);

    const BenchFolder bench = benchFolder(argc, argv);
    const bool burstAlone = argc > 3 && qstrcmp(argv[3], "burst") == 0;
    if (burstAlone) {
        const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
        removalBurst(base, bench.count, false);
        removalBurst(base, bench.count, true);
        return 0;
    }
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
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    removalBurst(base, bench.count, false);
    removalBurst(base, bench.count, true);
    std::printf("ratio: %.2f\n",
                std::max({refreshAll / refreshNone, sortAll / sortNone, takeInBest / refreshScattered}));
    return 0;
}
