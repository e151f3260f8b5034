// A "folder and subfolders" name search of a 200,000-file tree, timed to its completion against
// `find -iname` on the same tree in the same run.
//
//   bench_search [file count]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "explorer/ExplorerSearch.h"

namespace {

// Three levels of folders, one file in a hundred named with the searched text.
int makeTree(const QString& root, int files) {
    int matches = 0;
    for (int i = 0; i < files; ++i) {
        const QString folder = QString("%1/d%2/e%3").arg(root).arg(i % 50).arg((i / 50) % 40);
        if (i < 2000) QDir().mkpath(folder);
        const bool match = i % 100 == 0;
        matches += match;
        QFile file(QString("%1/%2%3.txt").arg(folder, match ? "Report-NEEDLE-" : "file-").arg(i));
        file.open(QIODevice::WriteOnly);
    }
    return matches;
}

double timeFind(const QString& root, const QString& text, int* found) {
    QElapsedTimer clock;
    clock.start();
    QProcess find;
    find.start("/usr/bin/find", {root, "-iname", "*" + text + "*"});
    find.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    *found = int(find.readAllStandardOutput().count('\n'));
    return seconds;
}

// Seconds from the start of the search to its completion, without the deliberate pause the
// engine waits for the user to stop typing.
double timeSearch(const QString& root, const QString& text, int* found) {
    ExplorerSearch engine;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    engine.start(text, QUrl::fromLocalFile(root), false, false, [&](const QList<Entry>& rows, const QString&) {
        *found = int(rows.size());
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return clock.nsecsElapsed() / 1e9 - ExplorerSearch::pauseMilliseconds / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    QTemporaryDir dir;
    const QString root = dir.path() + "/tree";
    std::printf("making %d files...\n", files);
    std::fflush(stdout);
    const int expected = makeTree(root, files);
    const QString text = "needle";

    int foundByFind = 0;
    int foundBySearch = 0;
    timeFind(root, text, &foundByFind);  // both run against a warm cache
    double bestFind = 1e9;
    double bestSearch = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestFind = std::min(bestFind, timeFind(root, text, &foundByFind));
        bestSearch = std::min(bestSearch, timeSearch(root, text, &foundBySearch));
    }
    std::printf("matches expected %d, find %d, search %d\n", expected, foundByFind, foundBySearch);
    std::printf("find -iname:                 %.3f s\n", bestFind);
    std::printf("folder + subfolders search:  %.3f s (after its %.1f s typing pause)\n", bestSearch,
                ExplorerSearch::pauseMilliseconds / 1000.0);
    std::printf("ratio search / find:         %.2fx\n", bestSearch / bestFind);
    return foundByFind == foundBySearch ? 0 : 1;
}
