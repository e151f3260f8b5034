// Permanently Delete of a folder of 100,000 small files (100 folders of 1,000 files of 1 KiB)
// through the removal the command uses (a Remover given the moment of the question), against
// `rm -rf` of the same tree, made anew before each run (not timed) and flushed with `sync`; best of
// three alternating rounds. Twice: in a folder only its owner may write to, where the folder is
// removed where it is, and in one its group may write to (mode 2770), where it is first renamed
// into a private work folder beside it. Prints one line per shape; the last line is the largest
// ratio of our time to rm's.
//
//   bench_delete [folder-to-work-in [number-of-files]]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ItemIdentity.h"
#include "platform/Removal.h"

namespace {

// `count` files of 1 KiB in folders of 1,000.
void makeTree(const QByteArray& root, int count) {
    const QByteArray block(1024, 'x');
    ::mkdir(root.constData(), 0755);
    for (int file = 0; file < count; ++file) {
        const QByteArray folder = root + "/folder " + QByteArray::number(file / 1000);
        if (file % 1000 == 0) ::mkdir(folder.constData(), 0755);
        const int fd = ::open((folder + "/file " + QByteArray::number(file) + ".txt").constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        (void)!::write(fd, block.constData(), size_t(block.size()));
        ::close(fd);
    }
    ::sync();
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int count = argc > 2 ? std::max(1000, atoi(argv[2])) : 100000;
    QTemporaryDir scratch(base + "/bench-delete-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    double worst = 0;
    struct Shape {
        const char* name;
        mode_t mode;
    };
    for (const Shape& shape : {Shape{"a private folder", 0700}, Shape{"a folder its group may write to", 02770}}) {
        const QByteArray place = QFile::encodeName(scratch.path()) + "/place " + QByteArray::number(shape.mode, 8);
        ::mkdir(place.constData(), 0700);
        ::chmod(place.constData(), shape.mode);
        const QByteArray tree = place + "/Junk";
        double ours = 1e300, reference = 1e300;
        for (int round = 0; round < 3; ++round) {
            makeTree(tree, count);
            QElapsedTimer timer;
            timer.start();
            const std::optional<ItemIdentity> chosen = identityOf(tree);
            const FileResult failed = chosen ? Remover(changeMarkNow()).removeChosenItem(tree, *chosen) : systemError(ENOENT);
            ours = std::min(ours, seconds(timer));
            if (failed) {
                std::fprintf(stderr, "the removal failed: %s\n", qPrintable(failed->message));
                return 1;
            }
            makeTree(tree, count);
            timer.restart();
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QFile::decodeName(tree)});
            reference = std::min(reference, seconds(timer));
        }
        const double ratio = ours / reference;
        worst = std::max(worst, ratio);
        std::printf("%d files in %s: ours %.3f s, rm -rf %.3f s, ratio %.2f\n", count, shape.name, ours, reference, ratio);
        std::fflush(stdout);
    }
    std::printf("ratio: %.2f\n", worst);
    return 0;
}
