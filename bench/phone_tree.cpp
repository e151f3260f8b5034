// Tree transfers and a whole-phone search through the real engines, the bridge and a phonewire
// process on the simulated phone: a tree of many small files uploaded and downloaded back, each
// beside cp -a of the same tree, and a search over every folder of the phone beside find over
// the same names on disk.
#include "phone/PhoneBridge.h"
#include "phone/PhoneSearch.h"
#include "phone/PhoneTransfer.h"
#include "phone/SimulatedPhoneFixture.h"
#include "platform/NativePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Encodes the path to the file system's own bytes first, the form a native path has.
QUrl local(const QString& path) { return urlFromNativePath(QFile::encodeName(path)); }

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

double timedTool(const QString& program, const QStringList& arguments) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    // Output is discarded, so the matches find prints need no reading here. The time runs from
    // before the process starts until it exits, with no limit on the wait.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    return seconds(timer);
}

// Runs `start` and the event loop until it calls its `finish`; returns the seconds taken.
double timedEngine(const std::function<void(std::function<void(const std::optional<QString>&)>)>& start) {
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    std::optional<QString> message;
    // `finish` has to be called from the event loop, after `start` has returned, since a quit
    // before exec is lost. A message means failure: it is printed and the time is returned all the
    // same, so a figure that follows a "failed:" line is not a valid one.
    start([&](const std::optional<QString>& result) {
        message = result;
        loop.quit();
    });
    loop.exec();
    if (message) std::printf("failed: %s\n", qPrintable(*message));
    return seconds(timer);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int folders = 40;
    const int filesPerFolder = 50;
    const int files = folders * filesPerFolder;

    QTemporaryDir dir;
    const QString tree = dir.path() + "/Tree";
    for (int f = 0; f < folders; ++f) {
        const QString folder = tree + QString("/folder %1").arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            QFile file(folder + QString("/IMG_%1.jpg").arg(i, 4, 10, QChar('0')));
            file.open(QIODevice::WriteOnly);
            // Sizes run from 4096 to 4145 bytes. The file is flushed and closed when it goes out
            // of scope at the end of each turn, so the whole tree is on disk before the upload
            // reads it.
            file.write(QByteArray(4096 + i, char('a' + i % 26)));
        }
    }

    SimulatedPhoneFixture phone(dir.path() + "/phone");
    const quint32 storage = phone.addStorage("Internal shared storage");
    phone.save();
    phone.install();
    PhoneBridge::setHelperPath(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PHONEWIRE_PATH));
    const PhoneItem root(phoneRootId, storage, "Internal shared storage", true, 0);

    const double upload = timedEngine([&](auto done) { PhoneTransfer::create()->upload({local(tree)}, root, done); });
    const double copy = timedTool("/bin/cp", {"-a", tree, dir.path() + "/cp-copy"});
    // Per file means over all 2,000 files: an upload of 4 s would print as 2.00 ms.
    std::printf("phone upload, %d files in %d folders: %.3f s (%.2f ms per file); cp -a: %.3f s; ratio %.1fx\n", files,
                folders, upload, upload / files * 1e3, copy, upload / copy);

    // The upload changed the phone from outside this object, so its state is read again before
    // find can look up the uploaded folder's id.
    phone.reload();
    const quint32 sent = phone.find(storage, phoneRootId, "Tree").value_or(0);
    // A folder of its own keeps the downloaded "Tree" apart from the source tree, which the search
    // comparison still needs.
    QDir().mkpath(dir.path() + "/back");
    const double download = timedEngine([&](auto done) {
        PhoneTransfer::create()->download({PhoneItem(sent, storage, "Tree", true, 0)}, local(dir.path() + "/back"), done);
    });
    // Set against the same cp time as the upload; cp is not run again.
    std::printf("phone download, %d files in %d folders: %.3f s (%.2f ms per file); cp -a: %.3f s; ratio %.1fx\n", files,
                folders, download, download / files * 1e3, copy, download / copy);

    PhoneSearch search;
    // The start delay would otherwise be counted in the search time.
    search.startDelayMilliseconds = 0;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    qsizetype found = 0;
    // The first call of the callback ends the wait, and `found` is the size of the list it brings.
    // Files are numbered 0000 to 0049 in each folder, so "IMG_004" fits the ten from 0040 to 0049:
    // 400 matches over 40 folders.
    search.start("IMG_004", PhoneSearch::wholePhone, {}, {}, false,
                 [&](const QList<PhoneItem>& results, const PhoneSearch::Parents&, const QString&) {
                     found = results.size();
                     loop.quit();
                 });
    loop.exec();
    const double walk = seconds(timer);
    // The wildcards on both sides make find match the text anywhere in a name, ignoring case.
    const double find = timedTool("/usr/bin/find", {tree, "-iname", "*IMG_004*"});
    // The two extra folders are the storage's root and "Tree" itself, 42 in all.
    std::printf("phone search, %d folders: %.3f s, %lld matches; find over the same tree: %.3f s; ratio %.1fx\n",
                folders + 2, walk, qlonglong(found), find, walk / find);
    return 0;
}
