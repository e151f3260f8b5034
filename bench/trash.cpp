// Move to Trash of 100,000 files from a window (offscreen, every row selected), then its Undo,
// each timed from the command until the window has taken in every row, with the longest time
// its event loop went without a turn meanwhile (a timer asks for one every millisecond). Beside
// the trash, `gio trash` over the same files (Debian libglib2.0-bin), when it is installed.
// Putting back has no standard tool to set beside it: `gio trash --restore` needs the trash://
// backend of gvfs. Best of three rounds each; the stalls are the longest of all rounds. Prints one
// line per figure and, last, `longest stall: N ms` (target: 100 or less).
//
//   bench_trash [folder-to-create-in] [item-count]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "explorer/Explorer.h"
#include "platform/Dialogs.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

#include "OffscreenBench.h"

namespace {

QList<QByteArray> makeFiles(const QByteArray& folder, int count) {
    ::mkdir(folder.constData(), 0755);
    QList<QByteArray> paths;
    for (int i = 0; i < count; ++i) {
        const QByteArray path = folder + "/item " + QByteArray::number(i) + ".txt";
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        if (::write(fd, "trash me\n", 9) != 9) std::perror("write");
        ::close(fd);
        paths.append(path);
    }
    return paths;
}

struct Figure {
    double seconds = 1e300;
    double longestStall = 0;  // milliseconds, over all rounds
};

// Runs the event loop from `command` (called at its first turn) until `finished` holds: the
// seconds that took and the longest gap between two turns of the loop, in milliseconds.
std::pair<double, double> timeInLoop(const std::function<void()>& command, const std::function<bool()>& finished) {
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (finished()) loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        clock.start();
        last = 0;
        turns.start();
        command();
    });
    loop.exec();
    return {clock.nsecsElapsed() / 1e9, longest / 1e6};
}

void note(Figure& figure, std::pair<double, double> measured) {
    figure.seconds = std::min(figure.seconds, measured.first);
    figure.longestStall = std::max(figure.longestStall, measured.second);
}

// `gio trash` over the files, as many to a run as an argument list comfortably holds.
double gioTrash(const QList<QByteArray>& paths) {
    QElapsedTimer clock;
    clock.start();
    constexpr qsizetype perRun = 5000;
    for (qsizetype first = 0; first < paths.size(); first += perRun) {
        QStringList arguments{QStringLiteral("trash"), QStringLiteral("--")};
        for (qsizetype i = first; i < std::min(paths.size(), first + perRun); ++i)
            arguments.append(QFile::decodeName(paths[i]));
        QProcess gio;
        gio.start(QStringLiteral("/usr/bin/gio"), arguments);
        if (!gio.waitForFinished(-1) || gio.exitCode() != 0) std::printf("gio trash failed\n");
    }
    return clock.nsecsElapsed() / 1e9;
}

// Puts back what gio trashed (not timed): every trashed item of the home Trash to its folder.
void restoreAll(const QByteArray& trash, const QByteArray& folder) {
    const QByteArray files = trash + "/files", info = trash + "/info";
    for (const QString& name : QDir(QFile::decodeName(files)).entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray native = QFile::encodeName(name);
        if (::rename((files + '/' + native).constData(), (folder + '/' + native).constData()) == 0)
            ::unlink((info + '/' + native + ".trashinfo").constData());
    }
}

}  // namespace

int main(int argc, char** argv) {
    useOffscreenWindowsWithPrivateSettings();
    const BenchFolder bench = benchFolder(argc, argv);
    const QByteArray root = QFile::encodeName(bench.path());
    // The home Trash on the same file system as the items, as a user's home holds both.
    qputenv("XDG_DATA_HOME", root + "/data");
    QApplication app(argc, argv);

    const QByteArray folder = root + "/items";
    const QList<QByteArray> paths = makeFiles(folder, bench.count);
    const qsizetype count = paths.size();
    std::printf("items: %lld in %s\n", qint64(count), folder.constData());
    const bool haveGio = QFile::exists(QStringLiteral("/usr/bin/gio"));

    Dialogs::startScript();
    Explorer window(urlFromNativePath(folder));
    window.resize(1000, 700);
    window.show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

    Figure trash, putBack;
    double gio = 1e300;
    for (int round = 0; round < 3; ++round) {
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        window.handle(&selectAll);
        if (window.selectedCount() != count) std::printf("selected %d of %lld\n", window.selectedCount(), qint64(count));
        Dialogs::pushAnswer(0);  // "Move to Trash"
        note(trash, timeInLoop([&] { window.trashAction(); }, [&] { return !window.busy() && window.entries.isEmpty(); }));
        note(putBack, timeInLoop([&] { window.undoAction(); },
                                 [&] { return !window.busy() && window.entries.size() == count; }));
        if (!Dialogs::records().isEmpty() && Dialogs::records().last().kind == "alert")
            std::printf("alert: %s\n", qPrintable(Dialogs::records().last().text));
        Dialogs::clearRecords();
        if (!haveGio) continue;
        gio = std::min(gio, gioTrash(paths));
        restoreAll(root + "/data/Trash", folder);
        ::sync();
        // The window's watcher lost count while gio and the restore ran unseen: it lists the
        // folder again before the next round is measured.
        QCoreApplication::processEvents();
        window.refresh();
        QCoreApplication::processEvents();
    }

    std::printf("move to Trash: ours %.2f s, longest stall %.0f ms", trash.seconds, trash.longestStall);
    if (haveGio) std::printf(", gio trash %.2f s, ratio %.2f\n", gio, trash.seconds / gio);
    else std::printf(" (gio not installed)\n");
    std::printf("put back (Undo): ours %.2f s, longest stall %.0f ms\n", putBack.seconds, putBack.longestStall);
    std::printf("longest stall: %.0f ms\n", std::max(trash.longestStall, putBack.longestStall));
    return 0;
}
