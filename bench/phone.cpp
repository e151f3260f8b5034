// Phone listing and transfer through the bridge client and a real phonewire process on the
// simulated phone: a 10,000-item folder listed several times, and one 100 MiB download
// measured against cp of the same bytes.
#include "phone/PhoneBridge.h"
#include "phone/SimulatedPhoneFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs one request and waits for its reply on the main thread; returns seconds taken.
double timed(const QStringList& words, PhoneReply* out = nullptr) {
    // The wait ends only through quit in the callback. A quit before exec starts is lost, so the
    // reply has to arrive from the event loop, after run has returned; otherwise exec would never
    // come back.
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    double seconds = 0;
    // The clock is read first, so copying a large reply into `out` is not counted. The captured
    // locals stay alive because exec returns only after this callback has quit the loop.
    PhoneBridge::run(words, {}, [&](const PhoneReply& reply) {
        seconds = double(timer.nsecsElapsed()) / 1e9;
        if (out) *out = reply;
        loop.quit();
    });
    loop.exec();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int itemCount = 10000;
    const qint64 downloadBytes = 100ll << 20;
    const int listings = 10;

    // Declared before the phone, so it is destroyed after it: the folder holding the phone's files
    // outlasts the fixture.
    QTemporaryDir dir;
    SimulatedPhoneFixture phone(dir.path() + "/phone");
    const quint32 storage = phone.addStorage("Internal shared storage");
    const quint32 folder = phone.addFolder(storage, phoneRootId, "Many");
    for (int i = 0; i < itemCount; ++i)
        phone.addEntry(storage, folder, QString("IMG_%1.jpg").arg(i, 5, 10, QChar('0')), i % 50 == 0,
                       quint64(1000 + i * 37), 1700000000 + i);
    const quint32 big = phone.addFileOfSize(storage, phoneRootId, "big.bin", downloadBytes);
    phone.setChunkBytes(1 << 20);
    phone.save();
    phone.install();
    // A path given as the first argument replaces the one compiled in. It has to be set before the
    // first request below.
    PhoneBridge::setHelperPath(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PHONEWIRE_PATH));

    PhoneReply reply;
    // A request with no words, made once before the listings so that the cost of launching and
    // opening is not in their times.
    const double start = timed({}, &reply);
    if (reply.error) {
        std::printf("phonewire failed: %s\n", qPrintable(*reply.error));
        return 1;
    }
    std::printf("phone start (launch + open): %.3f s\n", start);

    std::vector<double> times;
    for (int i = 0; i < listings; ++i) {
        times.push_back(timed({QString::number(storage), QString::number(folder)}, &reply));
        // A short listing ends the run, so the times kept are all of complete ones.
        if (!reply.items || reply.items->size() != itemCount) {
            std::printf("listing failed\n");
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    // With ten times this is index 5, the slower of the two middle ones. A median of 0.250 s would
    // print as 25.0 us per item.
    const double median = times[times.size() / 2];
    std::printf("phone listing, %d items: median %.3f s, best %.3f s, %.1f us per item (target <= 0.300 s)\n",
                itemCount, median, times.front(), median / itemCount * 1e6);

    const QString target = dir.path() + "/big-download.bin";
    const double download = timed({"get", QString::number(big), target}, &reply);
    // Checks the length on disk, 104,857,600 bytes, and not the content.
    if (reply.error || QFile(target).size() != downloadBytes) {
        std::printf("download failed\n");
        return 1;
    }
    QElapsedTimer copyTimer;
    copyTimer.start();
    // Blocks until cp exits, so its time includes starting the process.
    QProcess::execute("/bin/cp", {phone.backingFile(big), dir.path() + "/big-cp.bin"});
    const double copy = double(copyTimer.nsecsElapsed()) / 1e9;
    const double mebibytes = double(downloadBytes) / double(1 << 20);
    std::printf("phone download, 100 MiB: %.3f s (%.0f MiB/s); cp of the same bytes: %.3f s (%.0f MiB/s); ratio %.1fx\n",
                download, mebibytes / download, copy, mebibytes / copy, download / copy);
    return 0;
}
