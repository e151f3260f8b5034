#pragma once

// A small FAT volume, the kind of volume that ignores letter case, mounted for one test. The
// kernel here may have no vfat, so the image is mounted through FUSE (fusefat, read-write). A
// window of this process must reach it, so the mount is this process's: tests make it in mounts
// private to them where they can (RUN_WITH_PRIVATE_MOUNTS), else the system sees it while the
// test runs. Either way it goes whatever happens: fusefat runs in the foreground as this
// process's child, is ended by the kernel when this process ends, and unmounts as it ends
// (auto_unmount, through fusermount).

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>

#include <sys/stat.h>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

class FatVolume {
public:
    FatVolume() {
        const char* const tools[] = {"/usr/bin/fusefat", "/sbin/mkfs.vfat", "/usr/bin/fusermount"};
        for (const char* tool : tools)
            if (::access(tool, X_OK) != 0) {
                why = QStringLiteral("%1 is missing (scripts/setup installs fusefat and dosfstools)").arg(tool);
                return;
            }
        const QByteArray image = QFile::encodeName(base.path()) + "/fat.img";
        mountPoint = QFile::encodeName(base.path()) + "/volume";
        QProcess format;
        format.start(QStringLiteral("/sbin/mkfs.vfat"), {QStringLiteral("-C"), QFile::decodeName(image), QStringLiteral("16384")});
        if (!format.waitForFinished(30000) || format.exitCode() != 0 || ::mkdir(mountPoint.constData(), 0755) != 0) {
            why = QStringLiteral("the FAT image could not be made: ") + QString::fromLocal8Bit(format.readAllStandardError());
            return;
        }
        const QByteArray log = QFile::encodeName(base.path()) + "/fusefat.log";
        const int said = ::open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t parent = ::getpid();
        child = ::fork();
        started = child > 0;
        if (child == 0) {
            // Ended with this process, whatever ends it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            if (said >= 0) {
                ::dup2(said, STDOUT_FILENO);
                ::dup2(said, STDERR_FILENO);
            }
            ::execl("/usr/bin/fusefat", "fusefat", "-f", "-o", "rw+,auto_unmount", image.constData(), mountPoint.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (said >= 0) ::close(said);
        QElapsedTimer clock;
        clock.start();
        // Mounting takes a moment, longer on a busy machine.
        while (!isMounted() && clock.elapsed() < 30000 && !ended()) QThread::msleep(20);
        if (!isMounted()) {
            QFile reason(QFile::decodeName(log));
            (void)reason.open(QIODevice::ReadOnly);
            why = QStringLiteral("FUSE cannot mount here: ") + QString::fromLocal8Bit(reason.readAll()).trimmed();
        }
    }

    ~FatVolume() {
        if (!started) return;
        // fusefat unmounts as it ends; fusermount is the fallback for a mount left behind.
        if (!ended()) {
            ::kill(child, SIGTERM);
            (void)::waitpid(child, nullptr, 0);
        }
        if (isMounted()) QProcess::execute(QStringLiteral("/usr/bin/fusermount"), {"-u", "-z", QFile::decodeName(mountPoint)});
    }

    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    // Empty when the volume is mounted; else why not, for GTEST_SKIP.
    QString skipReason() const { return why; }
    QString path(const QString& inside = {}) const {
        const QString root = QFile::decodeName(mountPoint);
        return inside.isEmpty() ? root : root + '/' + inside;
    }

private:
    bool isMounted() const {
        struct statfs facts {};
        constexpr long fuseMagic = 0x65735546;
        return ::statfs(mountPoint.constData(), &facts) == 0 && long(facts.f_type) == fuseMagic;
    }
    bool ended() {
        if (child <= 0) return true;
        if (::waitpid(child, nullptr, WNOHANG) != child) return false;
        child = 0;
        return true;
    }

    QTemporaryDir base;
    QByteArray mountPoint;
    pid_t child = 0;
    bool started = false;
    QString why;
};
