#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

#include "media/InlineVideoSurface.h"
#include "media/MediaEngine.h"

class ChildProcess;
namespace MediaDecoder {
struct ScratchResult;
}
class QWidget;

// The one inline video player of the process: plays a video on top of the item that shows
// it, in a surface laid into the host view at the item's rectangle. Only one video is prepared
// or playing at a time; starting one stops the audio player. A file the platform player cannot
// open, and every file on the conversion list, is first converted by ffmpeg into a private
// temporary MP4. Every change of state posts `changed`.
class VideoPreview : public QObject {
    Q_OBJECT
public:
    static VideoPreview& shared();
    // Posted with the player as sender.
    static const QString changed;

    // Plays `url` over `rect` of `view`; for the current file, pauses or resumes it instead.
    void toggle(const QUrl& url, QWidget* view, const QRect& rect);
    // Moves the surface to `rect` when `url` is the current file and `view` hosts its surface.
    void layout(const QUrl& url, QWidget* view, const QRect& rect);
    // Ends the preview completely; on an idle player it only posts `changed`.
    void stop();
    void seek(double seconds);
    void togglePlayback();

    // Whether the video plays, or is being prepared with play wanted.
    bool playing() const;
    double elapsed() const;
    double duration() const;
    // The file the user asked for, also while its converted copy plays.
    std::optional<QUrl> url() const { return currentURL; }
    // The surface of the current video, none when idle.
    InlineVideoSurface* currentSurface() const { return surface.data(); }
    // Whether the current file is being converted: checked (its volume may keep silent) or read
    // by ffmpeg.
    bool preparing() const { return !opening.isNull() || !decoder.isNull(); }
    // Why the converted copy that plays holds only the beginning of the file, in a sentence;
    // empty when it holds the whole file, or no copy plays.
    QString cutShort() const { return conversionShortfall; }
    // What the preview says while it is prepared ("Preparing video preview…"); empty otherwise.
    QString preparingText() const { return preparing() ? preparation : QString(); }

    static bool supports(const QUrl& url);
    // ffmpeg's arguments for converting the file it is passed (see checkedInput), of
    // `inputLength` bytes, into the MP4 file `output` of at most `outputLimit` bytes.
    static QList<QByteArray> conversionArguments(qint64 inputLength, qint64 outputLimit, const QUrl& output);

    // Tests play against a scripted player; the platform player is made on first use.
    void setEngineForTesting(std::unique_ptr<MediaEngine> engine);
    MediaEngine& engine() { return *player; }
    // Stops and ends every conversion, as at quit.
    void endForQuit();

private:
    VideoPreview();
    void attach();
    void notify();
    void load(const QUrl& file, const QUrl& original, bool allowFallback);
    void showMessage(const QString& text);
    void convert(const QUrl& file);
    void conversionFinished(const QUuid& token, const QUrl& output, const QUrl& original,
                            const MediaDecoder::ScratchResult& result);
    void itemFailed(quint64 item, const QString& error);
    void surfaceLeftWindow(quint64 which);
    void releaseDecoder();

    std::unique_ptr<MediaEngine> player;
    QPointer<InlineVideoSurface> surface;
    // The current surface's number, compared once the surface may be gone: an address would do
    // as well only until the next surface is made where the last one was freed.
    quint64 surfaceNumber = 0;
    quint64 lastSurfaceNumber = 0;
    std::optional<QUrl> currentURL;
    // The watched item, with what its failure leads to.
    quint64 observedItem = 0;
    bool observedFallback = false;
    QUrl observedOriginal;
    // The check of the file to convert that is awaited; null when none is.
    QUuid opening;
    QPointer<ChildProcess> decoder;
    std::optional<QUrl> temporary;
    QString conversionShortfall;
    QUuid generation = QUuid::createUuid();
    // Play or pause as the user last asked; kept through a conversion, so a pause while the
    // video is being prepared holds when the converted copy arrives.
    bool wantsPlay = false;
    QString preparation;
};
