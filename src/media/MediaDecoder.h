#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include <sys/stat.h>

#include "platform/Error.h"

class ChildProcess;
class QObject;

// Finds ffmpeg, which converts and decodes the media the players cannot open themselves.
namespace MediaDecoder {

// The path of the first candidate that is an executable file, asked anew at every call; none
// when no candidate qualifies.
std::optional<QString> executable();

// Where ffmpeg is looked for, in order: beside the program, then the usual install places.
QStringList candidates();

// Tests replace the list (none restores it), so a machine without ffmpeg can be played out.
void setCandidatesForTesting(const std::optional<QStringList>& paths);

// An ffmpeg run writing a new file of the scratch folder.
struct ScratchRun {
    ChildProcess* process = nullptr;  // a child of the owner
    QUrl output;
};

// What the user hears or sees when a run cannot start.
struct ScratchFailures {
    QString unavailable;  // there is no ffmpeg
    QString unreadable;   // the input cannot be opened (an item that is no file is named instead)
};

// What an ended run came to.
struct ScratchResult {
    int status = 0;  // ffmpeg's exit status, or the number of the signal that ended it
    // Why the copy holds less than the whole input, in a sentence for the user: with status 0 the
    // copy stopped at its bound (it plays, but only its beginning); otherwise the run failed for
    // want of room on the scratch volume. Empty when neither.
    QString shortfall;
};

// Starts ffmpeg as a child process of `owner` to read `input`, with the arguments `arguments`
// gives for the input's length and the most the copy may write (see outputLimit and
// MediaScratch::room), into a new scratch file "<prefix>-<UUID>.<extension>". ffmpeg gets the
// file that was checked, as its descriptor 3 (see checkedInput), never its name: a name another
// user changes after the check would hand it whatever he put there. The input is opened and
// checked on a thread of the item pool, as its volume may not answer for a long while (or ever);
// the owner's thread goes on meanwhile and the run starts there once the check has answered,
// when `owner` still exists and `wanted` (asked on the owner's thread) still says yes. Otherwise
// nothing starts, the file is closed and nothing is said.
//
// `started` hears, on the owner's thread, the run or why it could not start: then nothing is
// left behind and `failure` is the message for the user: that there is no ffmpeg (at once,
// before any check), what the input is when it is no regular file (a named pipe, a folder, a
// device, a socket), else `failures.unreadable`, else that the scratch volume has too little
// room, else why the folder could not be made or ffmpeg not started. When ffmpeg ends,
// `finished` gets the file and what the run came to, and the process object goes; it stays until
// then, also after terminate(), so that a stale completion can still remove what a terminated
// ffmpeg wrote last.
void startIntoScratch(
    QObject* owner, const QUrl& input, const QString& prefix, const QString& extension,
    std::function<QList<QByteArray>(qint64 inputLength, qint64 outputLimit, const QUrl& output)> arguments,
    std::function<void(const QUrl& output, const ScratchResult& result)> finished, const ScratchFailures& failures,
    std::function<bool()> wanted,
    std::function<void(const std::optional<ScratchRun>& run, const QString& failure)> started);

}  // namespace MediaDecoder

// The private folder (mode 0700, inside the temporary directory) that holds the converted and
// decoded copies of this process. Nobody else can read, replace or pre-create what the players
// load from it; it goes away when the program quits or is asked to end by a signal (SIGTERM at a
// logout), or at the next start when the program was killed (SIGKILL, a crash).
namespace MediaScratch {

// A new file name "<prefix>-<UUID>.<extension>" inside the folder, which is made on first use.
// An error when the folder cannot be made, or once the program is ending by a signal.
std::optional<QUrl> newFile(const QString& prefix, const QString& extension, Error* error = nullptr);

// The folder, when it has been made.
std::optional<QString> folder();

// Removes a file of the folder; a file that is not there is no error.
void remove(const QUrl& file);

// Removes the folder with everything in it (at quit, and when the program is asked to end by a
// signal; tests call it to start clean).
void removeAll();

// The room one more copy may take on the folder's volume: its free space less what is kept for
// everything else that writes there (see the definition). None when the folder has not been made
// or its volume cannot say.
std::optional<qint64> room();

}  // namespace MediaScratch

// The output file of one ffmpeg run as its native path, so any name reaches ffmpeg unchanged.
QByteArray mediaArgumentPath(const QUrl& url);

// The formats ffmpeg may read a user's file as: containers that hold their own streams. A
// playlist (HLS, ffconcat, DASH) or an image sequence names further files, and ffmpeg would
// open whatever local file it names; such a file fails instead, however it is named.
inline constexpr const char* videoInputFormats =
    "mov,matroska,avi,asf,flv,mpeg,mpegts,mpegvideo,m4v,h264,hevc,ogg,dv,mxf,rm,nut,ivf,yuv4mpegpipe";
inline constexpr const char* audioInputFormats =
    "mp3,wav,w64,aiff,aac,ac3,eac3,flac,ogg,mov,matroska,asf,caf,amr,au,ape,wv,tta,tak,mpc,mpc8,dsf,iff,xwma";

// The input part of an ffmpeg argument vector that reads the file the child was passed as its
// descriptor 3 (SpawnSetup::passedNumber), through "/dev/fd/3", and nothing else: its first
// `length` bytes (what it held when checked; all of it when that was nothing, and the output's
// bound holds then), only through the file protocol and the subfile layer that stops at that
// length, and only as the probed formats of `formats` (FFmpeg's demuxer names, comma-separated).
QList<QByteArray> checkedInput(qint64 length, const char* formats);

// The bytes of data a file of these facts holds: no more than its length, and no more than the
// blocks it takes on its volume; a hole (a sparse file's unwritten part) holds none.
qint64 heldBytes(const struct stat& facts);

// The most one run may write for an input that holds `held` bytes (see the definition for why).
qint64 outputLimit(qint64 held);

// The output part of an ffmpeg argument vector: `output`, replaced when it is there, and no
// longer than `limit` bytes.
QList<QByteArray> boundedOutput(qint64 limit, const QUrl& output);
