/*
 * Prints the check lines, waits on the event loop, builds fixture files and runs helper programs
 * for the self-test groups. A failed check or fixture step prints a FAIL line and leaves through
 * one exit with status 1, so callers handle no errors themselves; the read functions return no
 * value instead. The transfer wait relies on a window set beforehand. File work goes through plain
 * descriptors on native paths.
 */
#include "selftest/SelfTestHarness.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "explorer/Explorer.h"
#include "platform/ChildProcess.h"
#include "platform/FileOperations.h"
#include "platform/NativePath.h"

namespace SelfTest {

namespace {

// Becomes null by itself when the window is destroyed, which lets a wait notice that the window
// has gone.
QPointer<Explorer> testedWindow;

[[noreturn]] void endRun() {
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

void printLine(const QString& line) {
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    // Each line leaves at once: a helper program's report and a sudden end must find every
    // earlier line already written, in order.
    std::fflush(stdout);
}

void check(bool condition, const QString& message) {
    printLine((condition ? QStringLiteral("PASS: ") : QStringLiteral("FAIL: ")) + message);
    if (!condition) endRun();
}

void stopRun(const QString& step, const QString& reason) {
    printLine(QStringLiteral("FAIL: ") + step + QStringLiteral(": ") + reason);
    endRun();
}

void runLoopFor(double seconds) {
    QEventLoop loop;
    // Adding 0.5 rounds to the nearest millisecond, so 0.0206 s becomes 21 ms; a negative time
    // becomes 0, which still lets the loop run once.
    QTimer::singleShot(std::max(0, int(seconds * 1000 + 0.5)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The condition is tested before the first slice, so a wait for finished work costs nothing.
// Running out of time is not reported: the caller has to test the state again.
void waitWhile(const std::function<bool()>& condition, double seconds, double slice) {
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    while (condition() && !deadline.hasExpired()) runLoopFor(slice);
}

void setWindowUnderTest(Explorer* window) { testedWindow = window; }

Explorer* windowUnderTest() { return testedWindow; }

void waitTransfer() {
    if (!testedWindow) stopRun(QStringLiteral("waiting for a transfer"), QStringLiteral("the window under test is gone"));
    // The pointer is tested on every pass because the window can go away while the loop runs.
    waitWhile([] { return testedWindow && testedWindow->busy(); }, patience);
    check(testedWindow && !testedWindow->busy(), QStringLiteral("transfer completed"));
}

void makeFolder(const QUrl& folder, bool intermediates) {
    const QByteArray path = nativePath(folder);
    if (const FileResult failed = intermediates ? createFolders(path) : createFolderExclusively(path))
        stopRun(QStringLiteral("creating ") + displayText(path), failed->message);
}

void writeFile(const QUrl& file, const QByteArray& contents) {
    const QByteArray path = nativePath(file);
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link, so the write
    // cannot land in the link's target. An existing file is emptied first.
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) stopRun(QStringLiteral("writing ") + displayText(path), systemError(errno).message);
    qsizetype written = 0;
    // A write may take fewer bytes than offered, so each pass continues at `written`. Empty
    // contents skip the loop and leave an empty file.
    while (written < contents.size()) {
        const ssize_t wrote = ::write(descriptor, contents.constData() + written, std::size_t(contents.size() - written));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write that returns 0 sets no errno, hence EIO. The code is saved first because
            // close may change errno.
            const int code = wrote < 0 ? errno : EIO;
            ::close(descriptor);
            stopRun(QStringLiteral("writing ") + displayText(path), systemError(code).message);
        }
        written += wrote;
    }
    // Some file systems report a failed write only at close.
    if (::close(descriptor) != 0) stopRun(QStringLiteral("writing ") + displayText(path), systemError(errno).message);
}

void makeSymbolicLink(const QUrl& link, const QByteArray& target) {
    if (const FileResult failed = createSymbolicLink(target, nativePath(link)))
        stopRun(QStringLiteral("creating the link ") + displayText(nativePath(link)), failed->message);
}

std::optional<QByteArray> readFile(const QUrl& file, QString* reason) {
    const auto failed = [&](int code) -> std::optional<QByteArray> {
        if (reason)
            *reason = QStringLiteral("reading ") + displayText(nativePath(file)) + QStringLiteral(": ") + systemError(code).message;
        return std::nullopt;
    };
    const int descriptor = ::open(nativePath(file).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return failed(errno);
    QByteArray contents;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int code = errno;
            ::close(descriptor);
            return failed(code);
        }
        if (got == 0) break;
        contents.append(buffer, got);
    }
    ::close(descriptor);
    return contents;
}

std::optional<QByteArray> readLink(const QUrl& link) {
    char buffer[4096];
    const ssize_t length = ::readlink(nativePath(link).constData(), buffer, sizeof buffer);
    // readlink cuts a long target without an error, so a completely filled buffer may hold only
    // part of it and counts as unreadable.
    if (length < 0 || length == ssize_t(sizeof buffer)) return std::nullopt;
    return QByteArray(buffer, length);
}

// The result is 0 only for a normal exit with status 0; a child ended by signal 9 gives 137.
int runChild(const QByteArray& program, const QList<QByteArray>& arguments, bool shareStandardError, int passed) {
    std::fflush(stdout);
    ProgramCall call{program, arguments, {}, {}};
    call.passed = passed;
    call.shareStandardOutput = true;
    call.shareStandardError = shareStandardError;
    const ProgramOutcome outcome = runProgram(call);
    if (outcome.startError) stopRun(QStringLiteral("starting ") + displayText(program), outcome.startError->message);
    // A child ended by a signal did not succeed, whatever the signal's number.
    return outcome.signalled ? 128 + outcome.status : outcome.status;
}

QUrl inside(const QUrl& folder, const QString& child) {
    QUrl url = folder;
    // A child with slashes is added part by part, so "B folder/deep" gives two components, and
    // empty parts are dropped.
    for (const QString& part : child.split(QLatin1Char('/'), Qt::SkipEmptyParts)) url = childURL(url, part.toUtf8());
    return url;
}

QString lastName(const QUrl& url) { return displayText(nativeName(url)); }

QString describe(const Error& error) {
    return QStringLiteral("%1 (%2 %3)").arg(error.message, error.domain).arg(error.code);
}

const QAction* menuItem(const QMenu* menu, const QString& title) {
    if (!menu) return nullptr;
    // The title must match exactly, ellipsis included; the first match wins.
    for (const QAction* item : menu->actions())
        if (item->text() == title) return item;
    return nullptr;
}

}  // namespace SelfTest
