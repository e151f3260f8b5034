#pragma once

#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

// What the media helper reads of a file through the FFmpeg libraries: a video's picture size
// and one frame, and an audio file's decoded samples.
//
// The FFmpeg libraries only ever see the one file that was opened here: they read it through
// our own descriptor, and any further file or address a container names (a playlist, a
// reference movie, a numbered image sequence) is refused. A read that stops making progress is
// given up, so a hostile or stalled file cannot hold a worker for good.

namespace MediaProbe {

// The size of the first video track (cover art is no track) with the track's display matrix
// applied as an affine transform, so a quarter turn gives a negative width; none without a
// readable video track.
std::optional<QSizeF> videoTrackSize(const QUrl& url);

// A picture of the video fitted inside `bound` by `bound` pixels (never enlarged), taken a
// little way into it and turned upright; a null image when no frame can be decoded.
QImage videoFrame(const QUrl& url, int bound);

}  // namespace MediaProbe

// An audio file decoded chunk by chunk into 32-bit float samples, one array per channel, the
// way the waveform reads it.
class AudioSamples {
public:
    // None when the file has no audio stream that can be decoded.
    static std::unique_ptr<AudioSamples> open(const QUrl& url);
    ~AudioSamples();

    // The file's length in frames as its headers give it; 0 when they do not say.
    qint64 length() const { return frames; }

    // Decodes the next chunk. Returns its number of frames, each channel's samples in
    // `channels` (valid until the next call); 0 at the end (or at samples of a kind that cannot
    // be read); -1 when reading fails.
    qint64 next(std::vector<const float*>& channels);

    struct Decoder;

private:
    explicit AudioSamples(std::unique_ptr<Decoder> decoder);
    std::unique_ptr<Decoder> decoder;
    qint64 frames = 0;
};
