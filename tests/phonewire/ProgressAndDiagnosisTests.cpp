/*
 * Checks how transferProgress thins its output, and how the holder of a phone's MTP interface is
 * found and put into a sentence. The progress tests call the function in this process and, where
 * output is expected, read it back from a pipe. Its state lives in globals that outlast a call, so
 * each of these tests sets progressOut and lastProgress first. The diagnosis tests build small USB
 * and process trees in a temporary folder and pass their paths to mtpInterfaceOwner, while
 * diagnosisSentence gets plain owner strings.
 */
#include "Diagnosis.h"
#include "Progress.h"

#include "common/TestDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs transferProgress for each (sent, total) as one request and returns what it wrote. Before
// the call at `silentBefore`, the last line is made two seconds older, as if the phone had
// been that long about the bytes in between.
QByteArray progressLines(std::initializer_list<std::pair<uint64_t, uint64_t>> calls, int silentBefore = -1) {
    int fds[2];
    // Non-blocking, so that neither a full nor an empty pipe can hang the test.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return {};
    phonewire::progressOut = fds[1];
    // Lies below every real fraction, so the first call writes its line even at 0 of 0.
    phonewire::lastProgress = -1.0;
    int index = 0;
    for (const auto& [sent, total] : calls) {
        // Positions count from 0, so the default of -1 matches no call. Moving the stored time
        // back stands for the silence without a real wait.
        if (index++ == silentBefore) phonewire::lastProgressTime -= std::chrono::seconds(2);
        phonewire::transferProgress(sent, total, nullptr);
    }
    // Reset before the descriptor is closed, so nothing later writes to a stale number. Closing
    // the write end also lets the read loop below finish at end of input.
    phonewire::progressOut = -1;
    ::close(fds[1]);
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    ::close(fds[0]);
    return out;
}

TEST(TransferProgress, ThinsLinesToStepsOfOneHundredth) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<uint64_t, uint64_t>> calls;
        QByteArray expected;
        int silentBefore = -1;
    };
    // In "small steps" 0.012 is just 0.007 past the written 0.005 and is dropped, while 0.019 is
    // 0.014 past it and is written. In "last call always" the step is 0.005, but sent equals
    // total. In "two silent seconds" the call at position 2, 7 of 1000, goes out for its age, and
    // 8 of 1000 is dropped again.
    const Case cases[] = {
        {"empty file", {{0, 0}}, "{\"progress\":0.000000}\n"},
        {"small steps", {{5, 1000}, {12, 1000}, {19, 1000}},
         "{\"progress\":0.005000}\n{\"progress\":0.019000}\n"},
        {"last call always", {{995, 1000}, {1000, 1000}},
         "{\"progress\":0.995000}\n{\"progress\":1.000000}\n"},
        {"quarter", {{1, 4}}, "{\"progress\":0.250000}\n"},
        // A slow phone still shows it is moving, so the app's stall limit measures silence.
        {"two silent seconds", {{5, 1000}, {6, 1000}, {7, 1000}, {8, 1000}},
         "{\"progress\":0.005000}\n{\"progress\":0.007000}\n", 2},
        {"the same fraction again", {{5, 1000}, {5, 1000}}, "{\"progress\":0.005000}\n{\"progress\":0.005000}\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(progressLines(c.calls, c.silentBefore), c.expected) << c.what;
}

TEST(TransferProgress, WritesNothingInOneShotMode) {
    phonewire::progressOut = -1;
    phonewire::lastProgress = -1.0;
    // libmtp takes any other return value as a wish to cancel the transfer, so 0 matters even when
    // nothing is written.
    EXPECT_EQ(phonewire::transferProgress(1, 2, nullptr), 0);
    EXPECT_EQ(phonewire::lastProgress, -1.0);
}

// Creates the folders above the file first: for usb/1-2/idVendor that is everything before the
// last slash, usb/1-2.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(path.section('/', 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
}

// A USB registry with one phone (18d1:4ee1, bus 1 device 7) whose MTP interface is 1-2:1.0.
struct FakeRegistry {
    // Must stay the first member, because usb and proc are initialised from it in order of
    // declaration.
    TestDir dir;
    QString usb = dir.path("usb");
    QString proc = dir.path("proc");

    FakeRegistry() {
        write(usb + "/1-2/idVendor", "18d1\n");
        write(usb + "/1-2/idProduct", "4ee1\n");
        write(usb + "/1-2/busnum", "1\n");
        write(usb + "/1-2/devnum", "7\n");
        // The two interfaces differ in their class, which is how the MTP one can be told from its
        // neighbour.
        write(usb + "/1-2:1.0/bInterfaceClass", "06\n");
        write(usb + "/1-2:1.1/bInterfaceClass", "ff\n");
        QDir().mkpath(proc);
    }
    // The driver is known by the last part of the link's target, so the target itself need not
    // exist.
    void claim(const QString& interface, const QString& driver) {
        QFile::link("/sys/bus/usb/drivers/" + driver, usb + '/' + interface + "/driver");
    }
    // Imitates a process that has the device node open: its name in comm, and a link to the node
    // among its descriptors.
    void holder(const QString& pid, const QString& name, const QString& node) {
        write(proc + '/' + pid + "/comm", name.toUtf8() + '\n');
        QDir().mkpath(proc + '/' + pid + "/fd");
        QFile::link(node, proc + '/' + pid + "/fd/5");
    }
    std::string owner() const {
        return phonewire::mtpInterfaceOwner(0x18d1, 0x4ee1, usb.toStdString(), proc.toStdString());
    }
};

TEST(ConnectionDiagnosis, FindsWhoHoldsTheMtpInterface) {
    {
        FakeRegistry registry;
        EXPECT_EQ(registry.owner(), "") << "nobody has claimed it";
        registry.claim("1-2:1.1", "usbfs");
        EXPECT_EQ(registry.owner(), "") << "another interface of the phone does not count";
    }
    {
        FakeRegistry registry;
        registry.claim("1-2:1.0", "usbfs");
        registry.holder("4242", "gvfsd-mtp", "/dev/bus/usb/001/007");
        // A second process with an unrelated file open, so that merely running is not enough to be
        // named. Bus 1, device 7 is written 001/007 in the node's path.
        registry.holder("4243", "bash", "/dev/null");
        EXPECT_EQ(registry.owner(), "gvfsd-mtp (4242)");
    }
    {
        FakeRegistry registry;
        registry.claim("1-2:1.0", "usbfs");
        EXPECT_EQ(registry.owner(), "usbfs") << "claimed by a process we cannot see";
    }
    // Trees that cannot be read give the same empty answer as an interface nobody holds.
    EXPECT_EQ(phonewire::mtpInterfaceOwner(1, 2, "/nonexistent", "/nonexistent"), "");
}

TEST(ConnectionDiagnosis, ChoosesTheSentenceByOwner) {
    using phonewire::diagnosisSentence;
    const std::string desktop = "The desktop's phone and camera service is using this phone. Eject the phone in "
                                "the desktop's file manager, then click Refresh.";
    const std::string other = "Another app is using this phone. Close the other transfer app, then click Refresh.";
    const std::string none = "Cannot connect to the phone. Unlock it, allow file access, then click Refresh.";
    struct Case {
        const char* owner;
        // A reference, so the sentences above must be declared before the table and outlive it.
        const std::string& sentence;
    };
    const Case cases[] = {
        {"gvfsd-mtp (4242)", desktop},
        {"gvfsd-gphoto2 (4243)", desktop},
        {"kiod5 (977)", desktop},
        {"kiod6 (978)", desktop},
        {"Gvfsd-MTP (4242)", other},  // process names are matched as they are
        {"gphoto2 (5120)", other},
        {"usbfs", other},
        {"ptpcamerad (90)", other},  // no such service on this system
        {"", none},
    };
    for (const Case& c : cases) EXPECT_EQ(diagnosisSentence(c.owner), c.sentence) << c.owner;
}

}  // namespace
