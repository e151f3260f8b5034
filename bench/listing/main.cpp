// Lists a folder of 100,000 items the way a window does and compares it with the floor of any
// listing, `find -maxdepth 1 -printf` of each item's size, times and type (one directory read and
// one stat per item), and with `ls -l`, on the same folder in the same run. Prints one line per
// figure. Targets: a window refresh within 1.5 times the floor, and at most 1 KiB per entry.
//
//   bench_listing [folder-to-create-in] [item-count]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "explorer/Explorer.h"
#include "explorer/FolderListing.h"
#include "explorer/SortOrder.h"

#include "../BestTime.h"
#include "../OffscreenBench.h"

namespace {

long residentKiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

void makeFolder(const QString& root, int count) {
    static const char* extensions[] = {".txt", ".png", ".jpg", ".mp3", ".pdf", ".cpp", ".h", ".md", ".zip", ""};
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("item %1").arg(i) + QString::fromLatin1(extensions[i % 10]);
        const QByteArray path = QFile::encodeName(root + '/' + name);
        if (i % 50 == 0) {
            mkdir(path.constData(), 0755);
            continue;
        }
        const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (ftruncate(fd, (i * 7919) % 3000000) != 0) std::perror("ftruncate");
            close(fd);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    useOffscreenWindowsWithPrivateSettings();
    QApplication app(argc, argv);

    const BenchFolder bench = benchFolder(argc, argv);
    const int count = bench.count;
    const QString folder = bench.path();
    makeFolder(folder, count);
    std::printf("items: %d in %s\n", count, qPrintable(folder));

    const auto runLs = [&] {
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start(QStringLiteral("/bin/ls"), {QStringLiteral("-l"), folder});
        ls.waitForFinished(-1);
    };
    const auto runFind = [&] {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("/usr/bin/find"),
                   {folder, QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-printf"),
                    QStringLiteral("%y %s %T@ %C@ %p\n")});
        find.waitForFinished(-1);
    };
    runLs();  // every side starts from a warm cache

    const long before = residentKiB();
    FolderListing held = readFolder(folder, false, {});
    sortEntries(held.entries, SortOptions{});
    const long after = residentKiB();

    const double listing = bestMilliseconds(5, [&] {
        FolderListing listing = readFolder(folder, false, {});
        sortEntries(listing.entries, SortOptions{});
    });
    const double readOnly = bestMilliseconds(5, [&] { FolderListing listing = readFolder(folder, false, {}); });
    const double sortOnly = bestMilliseconds(5, [&] {
        QList<Entry> rows = held.entries;
        std::reverse(rows.begin(), rows.end());
        sortEntries(rows, SortOptions{});
    });
    Explorer window(QUrl::fromLocalFile(folder));
    const double refresh = bestMilliseconds(5, [&] { window.refresh(); });
    const double ls = bestMilliseconds(5, runLs);
    const double floor = bestMilliseconds(5, runFind);

    std::printf("floor (find -maxdepth 1 -printf): %.1f ms\n", floor);
    std::printf("window refresh: %.1f ms (%.2fx floor)\n", refresh, refresh / floor);
    std::printf("ls -l: %.1f ms\n", ls);
    std::printf("read + facts + sort: %.1f ms (%.2fx ls -l)\n", listing, listing / ls);
    std::printf("read + facts + sort: %.2fx floor (read + facts %.1f ms, sort by name %.1f ms)\n", listing / floor,
                readOnly, sortOnly);
    std::printf("memory per entry: %.0f bytes\n", double(after - before) * 1024.0 / double(held.entries.size()));
    return 0;
}
