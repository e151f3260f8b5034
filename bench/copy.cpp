// Copies a 1 GiB tree of mixed sizes (many small files, some medium, a few large) through the
// transfer engine with its progress read four times a second, and with `cp -a`, on the same tree
// in the same run. Prints one line per figure; the last line is the ratio of our time to cp's.
//
//   bench_copy [folder-to-work-in]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fileops/TransferWork.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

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

double ourCopy(const QByteArray& source, const QByteArray& destination) {
    TransferWork work({{urlFromNativePath(source), urlFromNativePath(destination)}}, false);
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
    if (!work.failures().isEmpty()) std::printf("copy failed: %s\n", qPrintable(work.failures().first().error));
    return seconds;
}

double cpCopy(const QByteArray& source, const QByteArray& destination) {
    QElapsedTimer clock;
    clock.start();
    QProcess cp;
    cp.start(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), QFile::decodeName(source), QFile::decodeName(destination)});
    cp.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e9;
}

// Each copy starts with the previous one's dirty pages written out and its files gone.
void settle(const QByteArray& destination) {
    (void)removeItem(destination);
    ::sync();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir scratch(base + QStringLiteral("/tarnwell-bench-copy-XXXXXX"));
    const QByteArray root = QFile::encodeName(scratch.path());
    const QByteArray source = root + "/tree";
    const qint64 bytes = makeTree(source);
    ::sync();
    std::printf("tree: %.0f MiB in %s\n", bytes / 1048576.0, root.constData());

    // Alternating rounds, best of three each: the least disturbed by other work on the machine.
    double ours = 1e300, theirs = 1e300;
    for (int round = 0; round < 3; ++round) {
        theirs = std::min(theirs, cpCopy(source, root + "/by cp"));
        settle(root + "/by cp");
        ours = std::min(ours, ourCopy(source, root + "/by tarnwell"));
        settle(root + "/by tarnwell");
    }
    std::printf("cp -a: %.2f s (%.0f MiB/s)\n", theirs, bytes / 1048576.0 / theirs);
    std::printf("transfer engine: %.2f s (%.0f MiB/s)\n", ours, bytes / 1048576.0 / ours);
    std::printf("ratio: %.2f\n", ours / theirs);
    return 0;
}
