#include "media/MediaDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/Descriptor.h"
#include "platform/Dispatch.h"
#include "platform/EndSignals.h"
#include "platform/FileOperations.h"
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

// The folder of this process's copies, once made. Never destroyed, so that a request to end,
// handled on a thread of its own, finds it however late it comes; the folder itself is removed
// at quit, at a request to end by a signal, and by an exit handler when the program ends through
// exit() without the event loop's quit (tests, a window-less run).
struct ScratchFolder {
    QMutex lock;
    QByteArray path;  // native bytes; empty until made
    Descriptor folder;  // held while it exists: its volume is asked how much room is left
    pid_t madeBy = -1;  // a forked copy that ends leaves its parent's folder alone
    bool ending = false;  // removed as the program is asked to end: no new one is made
    void removeFolder() {
        if (path.isEmpty()) return;
        if (madeBy == ::getpid()) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ignored);
        }
        path.clear();
        folder.reset();
    }
};

ScratchFolder& scratch() {
    static ScratchFolder* const folder = new ScratchFolder;
    return *folder;
}

// A request to end does not wait for a thread that holds the folder for good (one making it on
// a temporary folder that stopped answering); the next start's sweep then removes it.
void removeAsTheProgramEnds() {
    ScratchFolder& holder = scratch();
    if (!holder.lock.tryLock(1000)) return;
    holder.ending = true;
    holder.removeFolder();
    holder.lock.unlock();
}

// The temporary folder the copies are made in, as the user reads it.
QString temporaryFolderName() {
    const std::optional<QString> folder = MediaScratch::folder();
    return folder ? displayText(parentPath(QFile::encodeName(*folder))) : fm.temporaryDirectory();
}

QString tooLittleRoom() {
    return QStringLiteral("There is too little free space in the temporary folder \u201C%1\u201D.").arg(temporaryFolderName());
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

// Why the copy of an ended run holds less than the whole input, or nothing when it is whole.
// ffmpeg stops writing once the copy has reached its bound, and ends as after a whole decode: the
// copy plays, but only as far as it got, and the player says so.
QString shortfall(const QUrl& output, qint64 limit, bool byRoom, int status) {
    if (status != 0) {
        // A copy that failed where its volume has no room left failed for want of it (others
        // filled the volume meanwhile), not for what the file holds.
        const std::optional<qint64> room = MediaScratch::room();
        return room && *room == 0 ? tooLittleRoom() : QString();
    }
    struct stat facts {};
    const QByteArray path = nativePath(output);
    if (path.isEmpty() || ::stat(path.constData(), &facts) != 0 || facts.st_size < limit) return {};
    if (byRoom)
        return QStringLiteral("Only the beginning of this file was decoded: there is too little free space in the "
                              "temporary folder \u201C%1\u201D for the rest.").arg(temporaryFolderName());
    return QStringLiteral("Only the beginning of this file was decoded: the rest would take far more space than "
                          "the file holds.");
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

namespace {

using Arguments = std::function<QList<QByteArray>(qint64 inputLength, qint64 outputLimit, const QUrl& output)>;
using Finished = std::function<void(const QUrl& output, const ScratchResult& result)>;

// The run of a checked input, on the owner's thread: the scratch file, its bounds and ffmpeg.
std::optional<ScratchRun> startChecked(QObject* owner, const RegularFile& checked, const QString& program,
                                       const QString& prefix, const QString& extension, const Arguments& arguments,
                                       Finished finished, QString* failure) {
    Error folderError;
    const std::optional<QUrl> output = MediaScratch::newFile(prefix, extension, &folderError);
    if (!output) {
        *failure = folderError.message;
        return std::nullopt;
    }
    // The copy is bounded twice: by what the file holds (a song that says it is 3 GiB long but
    // is one block of data and a hole writes no more than that block allows), and by the room
    // its volume has left for it (see MediaScratch::room), so that neither a crafted file nor a
    // long healthy one fills the temporary folder under every other program that writes there.
    const qint64 byContent = outputLimit(heldBytes(checked.status()));
    const std::optional<qint64> room = MediaScratch::room();
    if (room && *room < outputLimit(0)) {
        *failure = tooLittleRoom();
        return std::nullopt;
    }
    const bool byRoom = room && *room < byContent;
    const qint64 limit = byRoom ? *room : byContent;
    auto* process = new ChildProcess(owner);
    QObject::connect(process, &ChildProcess::finished, owner,
                     [process, output = *output, limit, byRoom, finished = std::move(finished)](int status) {
                         process->deleteLater();
                         finished(output, ScratchResult{status, shortfall(output, limit, byRoom, status)});
                     });
    if (const auto error = process->start(QFile::encodeName(program),
                                          arguments(checked.status().st_size, limit, *output), checked.descriptor())) {
        delete process;
        *failure = error->message;
        return std::nullopt;
    }
    return ScratchRun{process, *output};
}

}  // namespace

void startIntoScratch(QObject* owner, const QUrl& input, const QString& prefix, const QString& extension,
                      Arguments arguments, Finished finished, const ScratchFailures& failures,
                      std::function<bool()> wanted,
                      std::function<void(const std::optional<ScratchRun>& run, const QString& failure)> started) {
    const std::optional<QString> program = executable();
    if (!program) {
        started(std::nullopt, failures.unavailable);
        return;
    }
    // ffmpeg is handed only a regular file, checked as the platform player checks one: opened
    // without waiting, then examined. A FIFO named like a song would hold ffmpeg in its open for
    // good; a folder or a device is no medium either. What ffmpeg could not read fails here as
    // it would there. The descriptor checked is the one ffmpeg reads. The open, and the look at
    // what a refused name is, wait for the item's volume: they run on the item pool, and the
    // window goes on meanwhile.
    QPointer<QObject> weak(owner);
    Dispatch::onItemPool([weak, input, unreadable = failures.unreadable, program = *program, prefix, extension,
                          arguments = std::move(arguments), finished = std::move(finished), wanted = std::move(wanted),
                          started = std::move(started)] {
        // Shared so that the closure can be copied; the file is closed with its last holder, also
        // when the answer is dropped (its owner gone, the user elsewhere, the program ending).
        std::shared_ptr<RegularFile> checked;
        QString failure;
        if (std::optional<RegularFile> opened = RegularFile::open(input)) checked = std::make_shared<RegularFile>(std::move(*opened));
        else failure = refusal(input, unreadable);
        Dispatch::onMain([weak, checked, failure, program, prefix, extension, arguments, finished, wanted, started] {
            if (!weak || !wanted()) return;
            if (!checked) {
                started(std::nullopt, failure);
                return;
            }
            QString failed;
            const std::optional<ScratchRun> run =
                startChecked(weak, *checked, program, prefix, extension, arguments, finished, &failed);
            started(run, failed);
        });
    });
}

}  // namespace MediaDecoder

namespace MediaScratch {

std::optional<QUrl> newFile(const QString& prefix, const QString& extension, Error* error) {
    ScratchFolder& holder = scratch();
    QMutexLocker locker(&holder.lock);
    if (holder.ending) {
        if (error) *error = systemError(ECANCELED);
        return std::nullopt;
    }
    if (holder.path.isEmpty()) {
        // A fresh private folder that records this process as its maker: removed at quit, and
        // by the next start when this process was killed before it could.
        const PrivateFolders::Made made = PrivateFolders::make("Tarnwell-");
        if (made.error) {
            if (error) *error = *made.error;
            return std::nullopt;
        }
        holder.path = made.path;
        holder.madeBy = ::getpid();
        holder.folder.reset(::open(made.path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        static QPointer<QCoreApplication> quitWatched;
        if (QCoreApplication* app = QCoreApplication::instance(); app && quitWatched != app) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { removeAll(); });
            quitWatched = app;
        }
        static const bool handled = [] {
            // Registered after the first folder and so before the first child that writes into
            // it: exit handlers run last first, so the children are ended before it goes.
            std::atexit([] { removeAll(); });
            // A logout ends the program by SIGTERM: its copies (gigabytes for a few long songs)
            // go then too, as at a quit, not at the next start.
            EndSignals::beforeEnding(&removeAsTheProgramEnds);
            return true;
        }();
        (void)handled;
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

std::optional<qint64> room() {
    ScratchFolder& holder = scratch();
    QMutexLocker locker(&holder.lock);
    struct statvfs facts {};
    // A volume that gives no size at all (some FUSE ones) says nothing of its room either.
    if (!holder.folder || ::fstatvfs(holder.folder.get(), &facts) != 0 || facts.f_blocks == 0) return std::nullopt;
    const auto bytes = [unit = facts.f_frsize ? facts.f_frsize : facts.f_bsize](fsblkcnt_t blocks) {
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        return unit && blocks > fsblkcnt_t(largest / qint64(unit)) ? largest : qint64(blocks) * qint64(unit);
    };
    // The temporary folder is often on the root volume or in memory (tmpfs), where every other
    // program writes too. They keep a twentieth of the volume, below which the desktop warns
    // that space runs low, and no less than 64 MiB nor more than 2 GiB.
    constexpr qint64 mebibyte = qint64(1) << 20;
    const qint64 reserve = std::clamp(bytes(facts.f_blocks) / 20, 64 * mebibyte, 2048 * mebibyte);
    return std::max<qint64>(0, bytes(facts.f_bavail) - reserve);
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

qint64 heldBytes(const struct stat& facts) {
    // Some file systems (FUSE ones among them) count no blocks at all for what they hold: the
    // length stands then. A hole holds no data, so a file of holes alone decodes to nothing.
    if (facts.st_blocks <= 0) return std::max<qint64>(0, facts.st_size);
    const qint64 blocks = qint64(facts.st_blocks);
    constexpr qint64 blockSize = 512;  // st_blocks counts these, whatever the volume's block
    const qint64 allocated =
        blocks > std::numeric_limits<qint64>::max() / blockSize ? std::numeric_limits<qint64>::max() : blocks * blockSize;
    return std::clamp<qint64>(allocated, 0, std::max<qint64>(0, facts.st_size));
}

qint64 outputLimit(qint64 held) {
    // How many bytes a run may write for each byte the file holds. The decode writes 16-bit PCM;
    // the video conversion writes MPEG-4 at a fixed quality and AAC, which grows far less (some
    // 30 times for a still picture). Of the formats a decode reads, PCM, ADPCM and DSD come to
    // at most 8 times their size (2-bit ADPCM), and lossy codecs at their lowest rates to some
    // 50 times. The densest healthy streams are digital silence, which lossless codecs and
    // Vorbis or Opus code as little more than each frame's header: ffmpeg's and the reference
    // encoders write stereo silence at about 1,000 times, 7.1 at 96 kHz at about 3,000 and at
    // 192 kHz at about 4,500. FLAC's streamable subset, which encoders keep to at the rates of
    // recordings, codes at most 16,384 samples a frame, so 8 channels of silence come to frames
    // of 32 bytes or more for 262,144 bytes of PCM: 8,192 times. That is the bound. Beyond it
    // lie silence at rates past any recording's (ffmpeg's FLAC at 384 kHz, some 9,000 times)
    // and crafted streams (frames larger than the subset's, one block repeated), which ask for
    // tens of thousands of times their size: they stop at the bound, with a playable copy of
    // what came before that the player says is cut short. The floor holds the copy's headers.
    constexpr qint64 bytesPerByteHeld = 8192;
    constexpr qint64 floor = qint64(1) << 20;
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    if (held <= 0) return floor;
    if (held > (largest - floor) / bytesPerByteHeld) return largest;
    return floor + held * bytesPerByteHeld;
}

QList<QByteArray> boundedOutput(qint64 limit, const QUrl& output) {
    return {"-fs", QByteArray::number(limit), "-y", mediaArgumentPath(output)};
}
