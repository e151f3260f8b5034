// Move to Trash of 100,000 files from a window (offscreen, every row selected), then its Undo,
// each timed from the command until the window has taken in every row, with the longest time
// its event loop went without a turn meanwhile (a timer asks for one every millisecond). Beside
// the trash, `gio trash` over the same files (Debian libglib2.0-bin), when it is installed.
// Putting back has no standard tool to set beside it: `gio trash --restore` needs the trash://
// backend of gvfs, so it is set beside the trash it undoes. Then the same in a real window (X
// under Xvfb, with a window manager, the details view, the keys Ctrl+A, Delete and Ctrl+Z), on
// a quiet machine and with 20 busy loops beside it at the window's own priority: a busy machine
// must not slow the put back more than the trash. Best of three rounds each; the stalls are the
// longest of all rounds. Beside each command, bare threads of the same process, one held to each
// processor, wake every millisecond and do nothing else: their longest gap is what the machine
// alone cost any program meanwhile (a crowded processor, a processor of a virtual machine that
// its host stopped), so that a stall of the window can be told from one of the machine. Prints
// one line per figure and, last, `longest stall: N ms` (target: 100 or less; a put back within
// 1.5 times its trash).
//
//   bench_trash [folder-to-create-in] [item-count] [window]   (window: the real window alone)
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "explorer/Explorer.h"
#include "platform/Dialogs.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

#include "OffscreenBench.h"
#include "WindowTiming.h"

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

// Ctrl+A, Delete (its question answered "Move to Trash", as Return does), then Ctrl+Z, in
// `window` on the folder of `count` items: each timed until the window is idle and shows what
// the folder holds, noted in `trash` and `putBack`.
void trashAndPutBack(Explorer& window, qsizetype count, Figure& trash, Figure& putBack) {
    const auto press = [&window](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        window.handle(&event);
    };
    press(Qt::Key_A, Qt::ControlModifier);
    if (window.selectedCount() != count) std::printf("selected %d of %lld\n", window.selectedCount(), qint64(count));
    Dialogs::pushAnswer(0);  // "Move to Trash"
    note(trash, timeInLoop([&] { press(Qt::Key_Delete, Qt::NoModifier); },
                           [&] { return !window.busy() && window.entries.isEmpty(); }));
    // The Trash's records on the disk, as they are a while after a trash: taking them away then
    // costs more than while they are still only in memory.
    ::sync();
    note(putBack, timeInLoop([&] { press(Qt::Key_Z, Qt::ControlModifier); },
                             [&] { return !window.busy() && window.entries.size() == count; }));
    if (!Dialogs::records().isEmpty() && Dialogs::records().last().kind == "alert")
        std::printf("alert: %s\n", qPrintable(Dialogs::records().last().text));
    Dialogs::clearRecords();
}

// The real window's rounds, run in a child process on the X display it is given: prints one
// line, "window: T S P S I B C" (the best trash and put back, each with its longest stall in ms;
// the longest stall of the same window at rest for five seconds; the bare threads' longest
// beside the trash and beside the put back).
int windowRounds(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray folder = argv[2];
    const qsizetype count = std::atoi(argv[3]);
    Dialogs::startScript();
    Explorer window(urlFromNativePath(folder));
    window.resize(1000, 700);
    window.show();
    // Shown, listed and drawn before anything is measured.
    QElapsedTimer clock;
    clock.start();
    while ((!window.windowHandle() || !window.windowHandle()->isExposed() || window.entries.size() != count) &&
           clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    Figure trash, putBack, rest;
    QElapsedTimer resting;
    note(rest, timeInLoop([&] { resting.start(); }, [&] { return resting.elapsed() >= 5000; }));
    for (int round = 0; round < 3; ++round) trashAndPutBack(window, count, trash, putBack);
    std::printf("window: %.3f %.1f %.3f %.1f %.1f %.1f %.1f\n", trash.seconds, trash.longestStall, putBack.seconds,
                putBack.longestStall, rest.longestStall, trash.bareStall, putBack.bareStall);
    return 0;
}

// The real window's figures, quiet and with `loads` busy loops beside it; false when there is
// no X server to run it on.
bool realWindow(const char* self, const QByteArray& root, const QByteArray& folder, qsizetype count, int loads,
                double& longest, double& longestBare) {
    Started server;
    const char* why = nullptr;
    std::optional<XDisplay> shown = startXServer(server, why);
    if (!shown) {
        std::printf("real window: skipped (%s)\n", why);
        return false;
    }
    QProcessEnvironment environment = shown->environment;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QFile::decodeName(root + "/data"));
    const char* heading = shown->heading;
    for (const int busy : {0, loads}) {
        Started loops;
        for (int i = 0; i < busy; ++i)
            loops.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QFile::decodeName(self), {QStringLiteral("--window"), QFile::decodeName(folder), QString::number(count)});
        child.waitForFinished(-1);
        loops.stop();
        const QString said = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QRegularExpressionMatch figures =
            QRegularExpression(QStringLiteral("window: (\\S+) (\\S+) (\\S+) (\\S+) (\\S+) (\\S+) (\\S+)")).match(said);
        const QString load = busy ? QStringLiteral("%1 busy loops").arg(busy) : QStringLiteral("quiet");
        if (!figures.hasMatch()) {
            std::printf("%s, %s: failed\n%s", heading, qPrintable(load), qPrintable(said));
            continue;
        }
        for (const QString& line : said.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("alert")) || line.startsWith(QStringLiteral("selected")))
                std::printf("%s\n", qPrintable(line));
        const double trash = figures.captured(1).toDouble(), putBack = figures.captured(3).toDouble();
        std::printf("%s, %s: move to Trash %.2f s, longest stall %s ms; put back %.2f s, longest stall %s ms; "
                    "put back / Trash %.2f; the window at rest: longest stall %s ms; bare threads beside it: "
                    "longest stall %s ms (Trash), %s ms (put back)\n",
                    heading, qPrintable(load), trash, qPrintable(figures.captured(2)), putBack,
                    qPrintable(figures.captured(4)), putBack / trash, qPrintable(figures.captured(5)),
                    qPrintable(figures.captured(6)), qPrintable(figures.captured(7)));
        longest = std::max({longest, figures.captured(2).toDouble(), figures.captured(4).toDouble()});
        longestBare = std::max({longestBare, figures.captured(6).toDouble(), figures.captured(7).toDouble()});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--window") == 0) return windowRounds(argc, argv);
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
    const bool windowOnly = argc > 3 && std::strcmp(argv[3], "window") == 0;
    double longest = 0, longestBare = 0;
    if (!windowOnly) {
        const bool haveGio = QFile::exists(QStringLiteral("/usr/bin/gio"));
        Dialogs::startScript();
        Explorer window(urlFromNativePath(folder));
        window.resize(1000, 700);
        window.show();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

        Figure trash, putBack;
        double gio = 1e300;
        for (int round = 0; round < 3; ++round) {
            trashAndPutBack(window, count, trash, putBack);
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
        std::printf("put back (Undo): ours %.2f s, longest stall %.0f ms, put back / Trash %.2f\n", putBack.seconds,
                    putBack.longestStall, putBack.seconds / trash.seconds);
        std::fflush(stdout);
        longest = std::max(trash.longestStall, putBack.longestStall);
    }
    const bool shown = realWindow(argv[0], root, folder, count, 20, longest, longestBare);
    if (shown) std::printf("bare threads beside the real window: longest stall %.0f ms\n", longestBare);
    std::printf("longest stall: %.0f ms\n", longest);
    return 0;
}
