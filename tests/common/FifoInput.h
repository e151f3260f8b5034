#pragma once

// A child's standard input fed through a named pipe, so that a test can wait until the child
// has read all that was written so far: what is written next reaches it in a read of its own.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class FifoInput {
public:
    // Makes the pipe at `path` and opens it, so a child started with setStandardInput() can
    // open it without waiting for a writer.
    explicit FifoInput(const QString& path) : path(path) {
        const QByteArray native = QFile::encodeName(path);
        if (::mkfifo(native.constData(), 0600) == 0) fd = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoInput() { close(); }

    bool isOpen() const { return fd >= 0; }
    void setStandardInput(QProcess& child) const { child.setStandardInputFile(path); }

    // Writes all of `bytes`, waiting for room while the child reads; false when no room comes.
    bool write(const QByteArray& bytes, int milliseconds = 60000) {
        QElapsedTimer clock;
        clock.start();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t written = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
            if (written > 0) {
                done += written;
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else {
                if (clock.elapsed() > milliseconds) return false;
                pollfd room{fd, POLLOUT, 0};
                ::poll(&room, 1, 100);
            }
        }
        return true;
    }

    // Waits until the child has read everything written; false when it does not within the time.
    bool waitUntilRead(int milliseconds = 60000) const {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            int unread = 0;
            if (::ioctl(fd, FIONREAD, &unread) != 0) return false;
            if (unread == 0) return true;
            if (clock.elapsed() > milliseconds) return false;
            ::usleep(10000);
        }
    }

    // The end of the input, once the child's own copy is the only one left.
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

private:
    QString path;
    int fd = -1;
};

// What a helper's request loop (`program --serve`) writes when its input ends inside a line
// past the line limit: more "a" than the limit takes, then `tail` in a read of its own, and no
// line feed anywhere. None when the helper could not be run to its end.
inline std::optional<QByteArray> answersToOverlongLastLine(const QString& program, const QProcessEnvironment& environment,
                                                           const QString& scratchFolder, const QByteArray& tail) {
    FifoInput input(scratchFolder + "/input");
    if (!input.isOpen()) return std::nullopt;
    QProcess helper;
    helper.setProcessEnvironment(environment);
    input.setStandardInput(helper);
    helper.start(program, {"--serve"});
    if (!helper.waitForStarted()) return std::nullopt;
    const bool fed = input.write(QByteArray((qsizetype(16) << 20) + 1, 'a')) && input.waitUntilRead() && input.write(tail);
    input.close();
    if (!fed || !helper.waitForFinished(60000) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return std::nullopt;
    return helper.readAllStandardOutput();
}
