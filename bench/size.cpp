// Measures a tree of 200,000 files the way the properties window does and compares it with
// `du -sb` on the same tree in the same run. Prints one line per figure; the last line is the
// ratio of our time to du's (medians of rounds that alternate the two, so both meet the same
// load of a busy machine).
//
//   bench_size [folder-to-create-in] [file-count]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "panels/PropertiesSizeScanner.h"

namespace {

// Folders of 250 files, four levels deep in places, with a hard link and a symbolic link here
// and there, so the walk meets what real trees hold.
void makeTree(const QString& root, int files) {
    const int perFolder = 250;
    for (int i = 0; i < files; ++i) {
        const int folder = i / perFolder;
        const QString dir = root + QString("/group%1/sub%2/leaf%3").arg(folder / 64).arg(folder / 8 % 8).arg(folder % 8);
        if (i % perFolder == 0) QDir().mkpath(dir);
        const QByteArray path = QFile::encodeName(dir + QString("/file %1.dat").arg(i));
        if (i % 997 == 0) {
            if (symlink("../elsewhere", path.constData()) != 0) std::perror("symlink");
            continue;
        }
        if (i % 991 == 0 && i > 0) {
            const QByteArray earlier = QFile::encodeName(dir + QString("/file %1.dat").arg(i - 1));
            if (link(earlier.constData(), path.constData()) == 0) continue;
        }
        const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        if (ftruncate(fd, (i * 7919) % 20000) != 0) std::perror("ftruncate");
        close(fd);
    }
}

double milliseconds(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int count = argc > 2 ? std::atoi(argv[2]) : 200000;
    QTemporaryDir scratch(base + QStringLiteral("/tarnwell-size-XXXXXX"));
    const QString root = scratch.path();
    makeTree(root, count);
    std::printf("files: %d in %s\n", count, qPrintable(root));

    QByteArray duOutput;
    const auto runDu = [&] {
        QProcess du;
        du.start(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sb"), root});
        du.waitForFinished(-1);
        duOutput = du.readAllStandardOutput();
    };
    PropertiesSizeSummary summary;
    const auto runScanner = [&] { summary = PropertiesSizeScanner::scan({QUrl::fromLocalFile(root)}); };
    // Both sides start from a warm cache.
    runDu();
    runScanner();

    const int rounds = 7;
    std::vector<double> ours, du;
    for (int round = 0; round < rounds; ++round) {
        du.push_back(milliseconds(runDu));
        ours.push_back(milliseconds(runScanner));
    }
    std::printf("threads: %d\n", QThread::idealThreadCount());
    std::printf("scanner: median %.1f ms, best %.1f ms (%lld files, %lld folders, %lld bytes)\n", median(ours),
                *std::min_element(ours.begin(), ours.end()), static_cast<long long>(summary.files),
                static_cast<long long>(summary.folders), static_cast<long long>(summary.logicalBytes));
    std::printf("du -sb: median %.1f ms, best %.1f ms (%s bytes with its folders)\n", median(du),
                *std::min_element(du.begin(), du.end()), duOutput.trimmed().split('\t').value(0).constData());
    std::printf("best ratio: %.2f\n", *std::min_element(ours.begin(), ours.end()) / *std::min_element(du.begin(), du.end()));
    std::printf("ratio: %.2f\n", median(ours) / median(du));
    return 0;
}
