// Measures a tree of 200,000 files the way the properties window does and compares it with
// `du -sb` on the same tree in the same run. Prints one line per figure; the last line is the
// ratio of our time to du's.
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

#include <cstdio>

#include "BestTime.h"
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

    const double ours = bestMilliseconds(5, runScanner);
    const double du = bestMilliseconds(5, runDu);
    std::printf("scanner: %.1f ms (%lld files, %lld folders, %lld bytes)\n", ours, static_cast<long long>(summary.files),
                static_cast<long long>(summary.folders), static_cast<long long>(summary.logicalBytes));
    std::printf("du -sb: %.1f ms (%s)\n", du, duOutput.trimmed().split('\t').value(0).constData());
    std::printf("ratio: %.2f\n", ours / du);
    return 0;
}
