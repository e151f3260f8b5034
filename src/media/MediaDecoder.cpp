#include "media/MediaDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QUuid>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/PrivateFolders.h"
#include "platform/RegularFile.h"

namespace {

std::optional<QStringList>& candidateOverride() {
    static std::optional<QStringList> paths;
    return paths;
}

bool isExecutableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat facts {};
    if (::stat(native.constData(), &facts) != 0 || !S_ISREG(facts.st_mode)) return false;
    return ::access(native.constData(), X_OK) == 0;
}

// The folder lives as long as the process; the holder's destructor removes it even when the
// program ends without the event loop's quit (tests, a window-less run).
struct ScratchFolder {
    QMutex lock;
    QByteArray path;  // native bytes; empty until made
    ~ScratchFolder() { removeFolder(); }
    void removeFolder() {
        if (path.isEmpty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ignored);
        path.clear();
    }
};

ScratchFolder& scratch() {
    static ScratchFolder folder;
    return folder;
}

}  // namespace

namespace MediaDecoder {

QStringList candidates() {
    if (candidateOverride()) return *candidateOverride();
    QStringList paths;
    if (QCoreApplication::instance()) paths.append(QCoreApplication::applicationDirPath() + "/ffmpeg");
    paths << QStringLiteral("/opt/homebrew/bin/ffmpeg") << QStringLiteral("/usr/local/bin/ffmpeg")
          << QStringLiteral("/usr/bin/ffmpeg");
    return paths;
}

std::optional<QString> executable() {
    for (const QString& path : candidates())
        if (isExecutableFile(path)) return path;
    return std::nullopt;
}

void setCandidatesForTesting(const std::optional<QStringList>& paths) { candidateOverride() = paths; }

std::optional<ScratchRun> startIntoScratch(QObject* owner, const QUrl& input, const QString& prefix,
                                           const QString& extension,
                                           const std::function<QList<QByteArray>(const QUrl& output)>& arguments,
                                           std::function<void(const QUrl& output, int status)> finished,
                                           const ScratchFailures& failures, QString* failure) {
    const std::optional<QString> program = executable();
    if (!program) {
        *failure = failures.unavailable;
        return std::nullopt;
    }
    // ffmpeg is handed only a regular file, checked as the platform player checks one: opened
    // without waiting, then examined. A FIFO named like a song would hold ffmpeg in its open for
    // good; a folder or a device is no medium either. What ffmpeg could not read fails here as
    // it would there.
    if (!RegularFile::open(input)) {
        *failure = failures.unreadable;
        return std::nullopt;
    }
    Error folderError;
    const std::optional<QUrl> output = MediaScratch::newFile(prefix, extension, &folderError);
    if (!output) {
        *failure = folderError.message;
        return std::nullopt;
    }
    auto* process = new ChildProcess(owner);
    QObject::connect(process, &ChildProcess::finished, owner,
                     [process, output = *output, finished = std::move(finished)](int status) {
                         process->deleteLater();
                         finished(output, status);
                     });
    if (const auto error = process->start(QFile::encodeName(*program), arguments(*output))) {
        delete process;
        *failure = error->message;
        return std::nullopt;
    }
    return ScratchRun{process, *output};
}

}  // namespace MediaDecoder

namespace MediaScratch {

std::optional<QUrl> newFile(const QString& prefix, const QString& extension, Error* error) {
    ScratchFolder& holder = scratch();
    QMutexLocker locker(&holder.lock);
    if (holder.path.isEmpty()) {
        // A fresh private folder that records this process as its maker: removed at quit, and
        // by the next start when this process was killed before it could.
        const PrivateFolders::Made made = PrivateFolders::make("Tarnwell-");
        if (made.error) {
            if (error) *error = *made.error;
            return std::nullopt;
        }
        holder.path = made.path;
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { removeAll(); });
    }
    const QByteArray name = (prefix + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "." + extension)
                                .toUtf8();
    return urlFromNativePath(holder.path + "/" + name);
}

std::optional<QString> folder() {
    ScratchFolder& holder = scratch();
    QMutexLocker locker(&holder.lock);
    if (holder.path.isEmpty()) return std::nullopt;
    return QFile::decodeName(holder.path);
}

void remove(const QUrl& file) {
    const QByteArray path = nativePath(file);
    if (!path.isEmpty()) ::unlink(path.constData());
}

void removeAll() {
    ScratchFolder& holder = scratch();
    QMutexLocker locker(&holder.lock);
    holder.removeFolder();
}

}  // namespace MediaScratch

QByteArray mediaArgumentPath(const QUrl& url) {
    if (url.isLocalFile()) return nativePath(url);
    return url.path().toUtf8();
}

QList<QByteArray> oneFileInput(const QUrl& input, const char* formats) {
    return {"-protocol_whitelist", "file", "-format_whitelist", formats, "-i", mediaArgumentPath(input)};
}
