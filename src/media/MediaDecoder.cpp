#include "media/MediaDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QUuid>

#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/ItemKind.h"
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

// What the user reads when `input` cannot be handed to ffmpeg: what it is, when it is no regular
// file (a named pipe named like a song, or a link to one), else `otherwise`. Looked up again by
// name for the sentence alone; nothing is read from what the name holds now.
QString refusal(const QUrl& input, const QString& otherwise) {
    struct stat own {}, facts {};
    const QByteArray path = nativePath(input);
    if (path.isEmpty() || path.contains('\0') || ::lstat(path.constData(), &own) != 0) return otherwise;
    const bool link = S_ISLNK(own.st_mode);
    if (!link) facts = own;
    else if (::stat(path.constData(), &facts) != 0) return otherwise;
    const QString said = whatItemIs(displayText(nativeName(input)), facts.st_mode, link);
    return said.isEmpty() ? otherwise : said + QLatin1Char('.');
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

std::optional<ScratchRun> startIntoScratch(
    QObject* owner, const QUrl& input, const QString& prefix, const QString& extension,
    const std::function<QList<QByteArray>(qint64 inputLength, const QUrl& output)>& arguments,
    std::function<void(const QUrl& output, int status)> finished, const ScratchFailures& failures, QString* failure) {
    const std::optional<QString> program = executable();
    if (!program) {
        *failure = failures.unavailable;
        return std::nullopt;
    }
    // ffmpeg is handed only a regular file, checked as the platform player checks one: opened
    // without waiting, then examined. A FIFO named like a song would hold ffmpeg in its open for
    // good; a folder or a device is no medium either. What ffmpeg could not read fails here as
    // it would there. The descriptor checked is the one ffmpeg reads.
    const std::optional<RegularFile> checked = RegularFile::open(input);
    if (!checked) {
        *failure = refusal(input, failures.unreadable);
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
    if (const auto error = process->start(QFile::encodeName(*program), arguments(checked->status().st_size, *output),
                                          checked->descriptor())) {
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

QList<QByteArray> checkedInput(qint64 length, const char* formats) {
    const QByteArray file = "/dev/fd/" + QByteArray::number(SpawnSetup::passedNumber);
    // Only what the file held when it was checked: a file another user keeps writing to would
    // otherwise feed the decode for as long as he writes. ("end" 0 would mean the whole file.)
    const QByteArray input =
        length > 0 ? "subfile,,start,0,end," + QByteArray::number(length) + ",,:" + file : file;
    return {"-protocol_whitelist", "subfile,file", "-format_whitelist", formats, "-i", input};
}

qint64 outputLimit(qint64 length) {
    // A byte of a healthy file becomes at most some 1,500 bytes of the copy: the densest media
    // any encoder writes is digital silence, which comes to about 1,500 (Vorbis), 1,100 (FLAC)
    // and 500 (Opus) bytes of 16-bit PCM a byte read, and a picture that stays still grows less
    // once encoded again at a fixed quality. The bound leaves that more than twice over. A
    // crafted stream (a rate and a channel count far past any recording's, one block repeated)
    // asks for ten thousand times its length and more; it stops at the bound, a playable copy of
    // what came before, and the user's temporary folder is not filled. Bounded by the input's
    // length, a huge healthy file decodes whole; the floor holds the copy's own headers.
    constexpr qint64 bytesPerByteRead = 4096;
    constexpr qint64 floor = qint64(1) << 20;
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    if (length <= 0) return floor;
    if (length > (largest - floor) / bytesPerByteRead) return largest;
    return floor + length * bytesPerByteRead;
}

QList<QByteArray> boundedOutput(qint64 inputLength, const QUrl& output) {
    return {"-fs", QByteArray::number(outputLimit(inputLength)), "-y", mediaArgumentPath(output)};
}
