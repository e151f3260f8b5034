// Copies through the transfer engine, with its progress read four times a second, against the
// standard tools with the same durability, on the same data in the same run. Six shapes: a
// 1 GiB tree of mixed sizes as one folder, 2,000 files of 8 KiB pasted as 2,000 items, 200 files
// of 1 MiB pasted as 200 items, 20,000 files of 4 KiB pasted as items by a window into the
// folder it shows (each against `cp -a SRC... DST && sync -f DST`), a move of the tree to
// another file system (against `mv SRC DST && sync -f DST`), and 20,000 files of 4 KiB cut in a
// window on their folder and pasted by another into the folder it shows, on the same file system
// (against `mv SRC... DST && sync -f DST`), with the longest time the windows' event loop went
// without a turn, the time and longest stall of its Undo, and apart the cut's longest stall.
// Prints one line per shape; the last line is the largest ratio of our time to the reference's.
//
//   bench_copy [folder-to-work-in [folder-on-another-file-system [shapes]]]
//
// `shapes` picks some of them by number, 1 to 6 in the order above ("2,4": the 2,000 and the
// 20,000 pasted files), so one shape can be looked at without making the tree each time.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "explorer/Explorer.h"
#include "fileops/TransferWork.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"
#include "platform/Pasteboard.h"

#include "WindowTiming.h"

namespace {

void writeFile(const QByteArray& path, qint64 size, std::vector<char>& block) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (qint64 left = size; left > 0;) {
        const ssize_t written = ::write(fd, block.data(), size_t(std::min<qint64>(left, qint64(block.size()))));
        if (written <= 0) break;
        left -= written;
    }
    ::close(fd);
}

// 24,000 small files (1 to 16 KiB) in 120 folders two levels deep, 100 files of 1 MiB and seven
// of 100 MiB: about 1 GiB, and as many items as a photo library or a source tree.
qint64 makeTree(const QByteArray& root) {
    std::vector<char> block(size_t(1) << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u) >> 13);
    qint64 total = 0;
    ::mkdir(root.constData(), 0755);
    for (int folder = 0; folder < 120; ++folder) {
        const QByteArray outer = root + "/group " + QByteArray::number(folder % 12);
        const QByteArray inner = outer + "/folder " + QByteArray::number(folder);
        ::mkdir(outer.constData(), 0755);
        ::mkdir(inner.constData(), 0755);
        for (int file = 0; file < 200; ++file) {
            const qint64 size = 1024 + (qint64(folder * 200 + file) * 7919) % (15 * 1024);
            writeFile(inner + "/small " + QByteArray::number(file) + ".txt", size, block);
            total += size;
        }
    }
    ::mkdir((root + "/medium").constData(), 0755);
    for (int file = 0; file < 100; ++file) {
        writeFile(root + "/medium/photo " + QByteArray::number(file) + ".jpg", 1 << 20, block);
        total += 1 << 20;
    }
    ::mkdir((root + "/large").constData(), 0755);
    for (int file = 0; file < 7; ++file) {
        writeFile(root + "/large/video " + QByteArray::number(file) + ".mp4", qint64(100) << 20, block);
        total += qint64(100) << 20;
    }
    return total;
}

// 2,000 files of 8 KiB, 200 of 1 MiB or 20,000 of 4 KiB, as a user selects them in one folder.
QList<QByteArray> makeFiles(const QByteArray& folder, int count, qint64 size) {
    std::vector<char> block(size_t(1) << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char((i * 40503u) >> 7);
    ::mkdir(folder.constData(), 0755);
    QList<QByteArray> paths;
    for (int file = 0; file < count; ++file) {
        paths.append(folder + "/file " + QByteArray::number(file) + ".bin");
        writeFile(paths.last(), size, block);
    }
    return paths;
}

// What Paste does with the items: one transfer of them all into `destination`.
double ourTransfer(const QList<QByteArray>& sources, const QByteArray& destination, bool moving) {
    QList<TransferJob> jobs;
    for (const QByteArray& source : sources)
        jobs.append({urlFromNativePath(source), urlFromNativePath(destination + '/' + lastComponent(source)), {}});
    TransferWork work(jobs, moving);
    std::atomic<bool> running{true};
    double lastFraction = 0;
    // What the window's progress timer does: read the measure four times a second.
    std::thread progress([&] {
        while (running.load()) {
            lastFraction = work.fraction();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    QElapsedTimer clock;
    clock.start();
    work.run();
    const double seconds = clock.nsecsElapsed() / 1e9;
    running.store(false);
    progress.join();
    if (!work.failures().isEmpty()) std::printf("transfer failed: %s\n", qPrintable(work.failures().first().error));
    return seconds;
}

// Paste in a window showing `destination`, the items copied beforehand: from the command to the
// moment the window has them in its rows, while it follows the folder as it fills.
double windowPaste(const QList<QByteArray>& sources, const QByteArray& destination) {
    Explorer window(urlFromNativePath(destination));
    QList<QUrl> urls;
    for (const QByteArray& source : sources) urls.append(urlFromNativePath(source));
    Pasteboard::general().writeFileUrls(urls);
    QElapsedTimer clock;
    clock.start();
    window.pasteAction();
    // The rows of a burst this large follow the paste's end a part at a time. The loop sleeps
    // between events, as the application's own does: processEvents given a time limit never
    // waits for events, and a loop of it would take a whole processor from the copy. The timer
    // only wakes it to look at the clock.
    QElapsedTimer patience;
    patience.start();
    QTimer wake;
    wake.start(100);
    while ((window.busy() || window.entries.size() != sources.size()) && patience.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (window.entries.size() != sources.size())
        std::printf("the window shows %lld of %lld items\n", qint64(window.entries.size()), qint64(sources.size()));
    return seconds;
}

// Cut and paste between two windows: every row of one showing `from` selected (Ctrl+A) and cut,
// then pasted by one showing `destination`, from the paste until the rows of both windows show the
// move, with the longest time their event loop went without a turn meanwhile.
Measured windowMove(const QByteArray& from, const QByteArray& destination, int count) {
    Explorer source(urlFromNativePath(from)), target(urlFromNativePath(destination));
    for (Explorer* window : {&source, &target}) {
        window->resize(1000, 700);
        window->show();
    }
    QElapsedTimer patience;
    patience.start();
    while (source.entries.size() != count && patience.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The cut, told apart from the move: it marks every row and draws them so, as the user sees
    // before going to the other window, until its rows have been in for a fifth of a second.
    QElapsedTimer settled;
    const Measured cut = timeInLoop(
        [&] {
            QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            source.handle(&selectAll);
            source.cutAction();
        },
        [&] {
            if (!source.listedFolder || source.entries.size() != count) settled.invalidate();
            else if (!settled.isValid()) settled.start();
            return (settled.isValid() && settled.elapsed() > 200) || patience.elapsed() > 900000;
        });
    std::printf("its cut: longest stall %.0f ms (bare threads %.0f ms)\n", cut.longestStall, cut.bareStall);
    const Measured measured = timeInLoop([&] { target.pasteAction(); },
                                         [&] {
                                             return (!target.busy() && target.entries.size() == count && source.entries.isEmpty()) ||
                                                    patience.elapsed() > 900000;
                                         });
    if (target.entries.size() != count || !source.entries.isEmpty())
        std::printf("the windows show %lld of %d items moved in, %lld left\n", qint64(target.entries.size()), count,
                    qint64(source.entries.size()));
    // Its Undo, from Ctrl+Z until both windows show the items back: told alone, not timed against mv.
    const Measured undone = timeInLoop([&] { target.undoAction(); },
                                       [&] {
                                           return (!target.busy() && target.entries.isEmpty() && source.entries.size() == count) ||
                                                  patience.elapsed() > 900000;
                                       });
    std::printf("its undo: %.2f s, longest stall %.0f ms (bare threads %.0f ms)\n", undone.seconds, undone.longestStall,
                undone.bareStall);
    return measured;
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// `cp -a SRC... DST && sync -f DST` (or `mv`): the standard tool, then the same wait for the disk
// that our transfer makes before it names its items.
double theirTransfer(const char* tool, const QList<QByteArray>& sources, const QByteArray& destination) {
    QStringList arguments;
    if (qstrcmp(tool, "cp") == 0) arguments << QStringLiteral("-a");
    for (const QByteArray& source : sources) arguments << QFile::decodeName(source);
    arguments << QFile::decodeName(destination);
    QElapsedTimer clock;
    clock.start();
    if (!run(QStringLiteral("/bin/") + QLatin1StringView(tool), arguments)) std::printf("%s failed\n", tool);
    if (!run(QStringLiteral("/bin/sync"), {QStringLiteral("-f"), QFile::decodeName(destination)})) std::printf("sync failed\n");
    return clock.nsecsElapsed() / 1e9;
}

// Each copy starts with the previous one's dirty pages written out and its files gone.
void settle(const QByteArray& destination) {
    (void)removePrivateItem(destination);
    ::sync();
}

struct Shape {
    const char* name;
    double ours = 1e300;
    double theirs = 1e300;
    qint64 flushes = 0;  // how often our copy waited for the disk, in its last run
};

// Runs one copy of ours, `work`, answering its time; notes the flushes it made.
template <typename Work>
double timed(Shape& shape, Work work) {
    const qint64 before = flushesMade();
    const double seconds = work();
    shape.flushes = flushesMade() - before;
    return seconds;
}

void print(const Shape& shape) {
    std::printf("%s: ours %.2f s, reference %.2f s, ratio %.2f, %lld flushes\n", shape.name, shape.ours, shape.theirs,
                shape.ours / shape.theirs, qint64(shape.flushes));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    // The window reads and writes defaults: keep them away from the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString elsewhere = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/dev/shm");
    QSet<int> picked;
    if (argc > 3)
        for (const QString& number : QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','), Qt::SkipEmptyParts))
            picked.insert(number.toInt());
    const auto runs = [&picked](int shape) { return picked.isEmpty() || picked.contains(shape); };
    QTemporaryDir scratch(base + QStringLiteral("/tarnwell-bench-copy-XXXXXX"));
    QTemporaryDir away(elsewhere + QStringLiteral("/tarnwell-bench-move-XXXXXX"));
    const QByteArray root = QFile::encodeName(scratch.path());
    const QByteArray source = root + "/tree";
    const qint64 bytes = runs(1) || runs(5) ? makeTree(source) : 0;
    const QList<QByteArray> smallFiles = runs(2) ? makeFiles(root + "/small", 2000, 8 << 10) : QList<QByteArray>();
    const QList<QByteArray> mediumFiles = runs(3) ? makeFiles(root + "/medium", 200, 1 << 20) : QList<QByteArray>();
    const QList<QByteArray> manyFiles = runs(4) ? makeFiles(root + "/many", 20000, 4 << 10) : QList<QByteArray>();
    // Moved there and back: one set of files serves both sides.
    const QByteArray movedFrom = root + "/to move";
    const QList<QByteArray> filesToMove = runs(6) ? makeFiles(movedFrom, 20000, 4 << 10) : QList<QByteArray>();
    ::sync();
    if (bytes > 0) std::printf("tree: %.0f MiB in %s\n", bytes / 1048576.0, root.constData());

    struct stat here {}, there {};
    const QByteArray other = QFile::encodeName(away.path());
    const bool canMove = runs(5) && away.isValid() && ::stat(root.constData(), &here) == 0 &&
                         ::stat(other.constData(), &there) == 0 && here.st_dev != there.st_dev;

    Shape tree{"1 GiB tree as one folder"}, small{"2,000 files of 8 KiB as items"}, medium{"200 files of 1 MiB as items"},
        many{"20,000 files of 4 KiB as items into a shown folder"}, move{"move of the tree to another file system"},
        moveHere{"move of 20,000 files of 4 KiB within the file system into a shown folder"};
    double moveStall = 0, moveBareStall = 0;
    const QByteArray into = root + "/pasted";
    // Alternating rounds, best of three each (nine for the pasted files): the least disturbed by
    // other work on the machine.
    for (int round = 0; round < 3; ++round) {
        // Pasted into an empty folder, as a user pastes a folder.
        if (runs(1)) {
            ::mkdir(into.constData(), 0755);
            tree.theirs = std::min(tree.theirs, theirTransfer("cp", {source}, into));
            settle(into);
            ::mkdir(into.constData(), 0755);
            tree.ours = std::min(tree.ours, timed(tree, [&] { return ourTransfer({source}, into, false); }));
            settle(into);
        }

        // These last a fraction of a second, where a moment's disturbance weighs most: more
        // rounds of them.
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (Shape* shape : {&small, &medium}) {
                const QList<QByteArray>& files = shape == &small ? smallFiles : mediumFiles;
                if (files.isEmpty()) continue;
                ::mkdir(into.constData(), 0755);
                shape->theirs = std::min(shape->theirs, theirTransfer("cp", files, into));
                settle(into);
                ::mkdir(into.constData(), 0755);
                shape->ours = std::min(shape->ours, timed(*shape, [&] { return ourTransfer(files, into, false); }));
                settle(into);
            }
        }

        if (runs(4)) {
            ::mkdir(into.constData(), 0755);
            many.theirs = std::min(many.theirs, theirTransfer("cp", manyFiles, into));
            settle(into);
            ::mkdir(into.constData(), 0755);
            many.ours = std::min(many.ours, timed(many, [&] { return windowPaste(manyFiles, into); }));
            settle(into);
        }

        if (runs(6)) {
            // Back into their folder by rename after each side (ours by its Undo), not timed.
            const auto moveBack = [&] {
                for (const QByteArray& path : filesToMove)
                    if (!itemExists(path)) ::rename((into + '/' + lastComponent(path)).constData(), path.constData());
                (void)removePrivateItem(into);
                ::sync();
            };
            ::mkdir(into.constData(), 0755);
            moveHere.theirs = std::min(moveHere.theirs, theirTransfer("mv", filesToMove, into));
            moveBack();
            ::mkdir(into.constData(), 0755);
            const qint64 before = flushesMade();
            const Measured measured = windowMove(movedFrom, into, int(filesToMove.size()));
            moveHere.flushes = flushesMade() - before;
            moveHere.ours = std::min(moveHere.ours, measured.seconds);
            moveStall = std::max(moveStall, measured.longestStall);
            moveBareStall = std::max(moveBareStall, measured.bareStall);
            moveBack();
        }

        if (!canMove) continue;
        // Each move takes a fresh copy of the tree, made beforehand and not timed.
        const QByteArray moving = root + "/moving", moved = other + "/moving";
        run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), QFile::decodeName(source), QFile::decodeName(moving)});
        ::sync();
        move.theirs = std::min(move.theirs, theirTransfer("mv", {moving}, other));
        settle(moved);
        run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), QFile::decodeName(source), QFile::decodeName(moving)});
        ::sync();
        move.ours = std::min(move.ours, timed(move, [&] { return ourTransfer({moving}, other, true); }));
        if (itemExists(moving)) std::printf("the move left its source\n");
        settle(moved);
    }

    double worst = 0;
    int number = 0;
    for (const Shape* shape : {&tree, &small, &medium, &many, &move, &moveHere}) {
        if (!runs(++number)) continue;
        if (shape == &move && !canMove) {
            std::printf("%s: skipped (%s is on the same file system)\n", shape->name, qPrintable(elsewhere));
            continue;
        }
        print(*shape);
        if (shape == &moveHere)
            std::printf("%s: longest stall %.0f ms (bare threads %.0f ms)\n", shape->name, moveStall, moveBareStall);
        worst = std::max(worst, shape->ours / shape->theirs);
    }
    std::printf("ratio: %.2f\n", worst);
    return 0;
}
