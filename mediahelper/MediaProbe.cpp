#include "MediaProbe.h"

#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include <cerrno>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "platform/NativePath.h"
#include "platform/RegularFile.h"

// ---------------------------------------------------------------- FFmpeg input

namespace {

// A file that yields no data for this long (a stalled mount, a container that spins without
// reading) is given up; a long one that keeps reading goes on.
constexpr auto stallDeadline = std::chrono::seconds(15);

void quietLibraries() {
    static std::once_flag once;
    // Damaged files are expected here; their complaints are no news for the terminal.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatContextFree {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;

// One opened container, read through our own descriptor.
class InputFile {
public:
    static std::unique_ptr<InputFile> open(const QUrl& url) {
        quietLibraries();
        std::optional<RegularFile> file = RegularFile::open(url);
        if (!file) return nullptr;
        std::unique_ptr<InputFile> input(new InputFile(std::move(*file)));
        constexpr int bufferSize = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
        if (!buffer) return nullptr;
        input->io = avio_alloc_context(buffer, bufferSize, 0, input.get(), &InputFile::readPacket, nullptr,
                                       &InputFile::seekTo);
        if (!input->io) {
            av_free(buffer);
            return nullptr;
        }
        AVFormatContext* context = avformat_alloc_context();
        if (!context) return nullptr;
        context->pb = input->io;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        context->io_open = &InputFile::refuseOpen;
        context->interrupt_callback.callback = &InputFile::stalled;
        context->interrupt_callback.opaque = input.get();
        // The name is only a hint for telling formats apart: nothing is opened by it.
        const QByteArray name = nativeName(url);
        if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0) return nullptr;  // freed it
        input->format.reset(context);
        return input;
    }

    ~InputFile() {
        format.reset();
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    AVFormatContext* context() const { return format.get(); }

    // The first stream of picture data; cover art only when `coverArt` allows it and nothing
    // else is there.
    AVStream* videoStream(bool coverArt) const {
        AVStream* art = nullptr;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
                if (!art) art = stream;
                continue;
            }
            return stream;
        }
        return coverArt ? art : nullptr;
    }

    bool findStreamInfo() { return avformat_find_stream_info(format.get(), nullptr) >= 0; }

private:
    explicit InputFile(RegularFile file) : file(std::move(file)), lastRead(std::chrono::steady_clock::now()) {}

    static int readPacket(void* opaque, uint8_t* buffer, int size) {
        auto* input = static_cast<InputFile*>(opaque);
        for (;;) {
            const ssize_t got = ::read(input->file.descriptor(), buffer, std::size_t(size));
            if (got > 0) {
                input->lastRead = std::chrono::steady_clock::now();
                return int(got);
            }
            if (got == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }

    static int64_t seekTo(void* opaque, int64_t offset, int whence) {
        auto* input = static_cast<InputFile*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat facts {};
            return ::fstat(input->file.descriptor(), &facts) == 0 ? int64_t(facts.st_size) : AVERROR(errno);
        }
        const off_t reached = ::lseek(input->file.descriptor(), off_t(offset), whence & ~AVSEEK_FORCE);
        return reached < 0 ? AVERROR(errno) : int64_t(reached);
    }

    // Playlists, reference movies and image sequences name further files: none is opened.
    static int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
        return AVERROR(EPERM);
    }

    static int stalled(void* opaque) {
        auto* input = static_cast<InputFile*>(opaque);
        return std::chrono::steady_clock::now() - input->lastRead > stallDeadline ? 1 : 0;
    }

    RegularFile file;
    std::chrono::steady_clock::time_point lastRead;
    AVIOContext* io = nullptr;
    std::unique_ptr<AVFormatContext, FormatContextFree> format;
};

CodecContext openDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    // Several files are read at once already; one thread each keeps them from crowding out
    // the rest of the program.
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// The stream's display matrix, when the container gives one.
const int32_t* displayMatrix(const AVStream* stream) {
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    const AVPacketSideData* data = av_packet_side_data_get(stream->codecpar->coded_side_data,
                                                           stream->codecpar->nb_coded_side_data,
                                                           AV_PKT_DATA_DISPLAYMATRIX);
    if (!data || data->size < 9 * sizeof(int32_t)) return nullptr;
    return reinterpret_cast<const int32_t*>(data->data);
#else
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return nullptr;
    return reinterpret_cast<const int32_t*>(data);
#endif
}

}  // namespace

// ---------------------------------------------------------------- pictures

namespace MediaProbe {

std::optional<QSizeF> videoTrackSize(const QUrl& url) {
    std::unique_ptr<InputFile> input = InputFile::open(url);
    if (!input) return std::nullopt;
    AVStream* stream = input->videoStream(false);
    // Most containers state the size in their headers; the rest need a look at the stream.
    if (!stream || stream->codecpar->width <= 0 || stream->codecpar->height <= 0) {
        if (!input->findStreamInfo()) return std::nullopt;
        stream = input->videoStream(false);
    }
    if (!stream || stream->codecpar->width <= 0 || stream->codecpar->height <= 0) return std::nullopt;
    const double width = stream->codecpar->width;
    const double height = stream->codecpar->height;
    const int32_t* matrix = displayMatrix(stream);
    if (!matrix) return QSizeF(width, height);
    // The matrix is 16.16 fixed point: a b . / c d . / x y ., applied as (a·w + c·h, b·w + d·h).
    const double a = matrix[0] / 65536.0, b = matrix[1] / 65536.0;
    const double c = matrix[3] / 65536.0, d = matrix[4] / 65536.0;
    return QSizeF(a * width + c * height, b * width + d * height);
}

QImage videoFrame(const QUrl& url, int bound) {
    std::unique_ptr<InputFile> input = InputFile::open(url);
    if (!input || bound < 1) return {};
    AVFormatContext* context = input->context();
    AVStream* stream = input->videoStream(true);
    if (!stream || stream->codecpar->codec_id == AV_CODEC_ID_NONE) {
        if (!input->findStreamInfo()) return {};
        stream = input->videoStream(true);
    }
    if (!stream) return {};
    CodecContext decoder = openDecoder(stream);
    FramePointer frame(av_frame_alloc());
    PacketPointer packet(av_packet_alloc());
    if (!decoder || !frame || !packet) return {};

    bool decoded = false;
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
        // Cover art is one picture carried beside the data.
        if (avcodec_send_packet(decoder.get(), &stream->attached_pic) >= 0 &&
            avcodec_send_packet(decoder.get(), nullptr) >= 0)
            decoded = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
    } else {
        // A tenth of the way in, at most half a minute: past a fade from black, and quick to reach.
        if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
            const int64_t target = std::min<int64_t>(context->duration / 10, int64_t(30) * AV_TIME_BASE);
            if (target > 0) av_seek_frame(context, -1, target, AVSEEK_FLAG_BACKWARD);
        }
        // A frame normally comes within a few packets; a file that never yields one is given up.
        for (int packets = 0; packets < 2000 && !decoded; ++packets) {
            const int read = av_read_frame(context, packet.get());
            if (read < 0) {
                avcodec_send_packet(decoder.get(), nullptr);
                decoded = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
                break;
            }
            if (packet->stream_index == stream->index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
                decoded = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
            av_packet_unref(packet.get());
        }
    }
    if (!decoded || frame->width <= 0 || frame->height <= 0) return {};

    // Pixels that are not square are shown at their display width.
    double displayWidth = frame->width;
    const AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio
                                                                 : stream->codecpar->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0) displayWidth = frame->width * double(aspect.num) / aspect.den;
    const double scale = std::min(1.0, bound / std::max(displayWidth, double(frame->height)));
    const int width = std::max(1, int(std::lround(displayWidth * scale)));
    const int height = std::max(1, int(std::lround(frame->height * scale)));
    std::unique_ptr<SwsContext, ScalerFree> scaler(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width, height, AV_PIX_FMT_RGB32,
                       SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler) return {};
    // The scaler writes its rows in whole blocks, past the last pixel of a row, so it gets a
    // picture of FFmpeg's own with rows padded to its alignment; ours is copied out of it.
    FramePointer scaled(av_frame_alloc());
    if (!scaled) return {};
    scaled->format = AV_PIX_FMT_RGB32;
    scaled->width = width;
    scaled->height = height;
    if (av_frame_get_buffer(scaled.get(), 64) < 0) return {};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize) <= 0)
        return {};
    QImage picture = QImage(scaled->data[0], width, height, scaled->linesize[0], QImage::Format_RGB32).copy();
    if (picture.isNull()) return {};

    // Phones store upright films lying down, with a turn in the display matrix.
    if (const int32_t* matrix = displayMatrix(stream)) {
        const double turn = -av_display_rotation_get(matrix);
        if (std::isfinite(turn)) {
            const int quarter = int(std::lround(turn / 90.0)) & 3;
            if (quarter != 0) picture = picture.transformed(QTransform().rotate(90.0 * quarter));
        }
    }
    return picture;
}

}  // namespace MediaProbe

// ---------------------------------------------------------------- audio samples

struct AudioSamples::Decoder {
    std::unique_ptr<InputFile> input;
    AVStream* stream = nullptr;
    CodecContext codec;
    FramePointer frame{av_frame_alloc()};
    PacketPointer packet{av_packet_alloc()};
    bool draining = false;
    std::vector<std::vector<float>> samples;

    // Copies the decoded frame into float arrays, one per channel.
    bool convert(std::vector<const float*>& channels) {
        const int count = frame->ch_layout.nb_channels;
        const int frames = frame->nb_samples;
        if (count <= 0 || frames <= 0) return false;
        const auto format = AVSampleFormat(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        samples.resize(std::size_t(count));
        channels.assign(std::size_t(count), nullptr);
        for (int channel = 0; channel < count; ++channel) {
            std::vector<float>& out = samples[std::size_t(channel)];
            out.resize(std::size_t(frames));
            const uint8_t* plane = frame->extended_data[planar ? channel : 0];
            const std::size_t step = planar ? 1 : std::size_t(count);
            const std::size_t first = planar ? 0 : std::size_t(channel);
            const auto copy = [&](auto sample, auto toFloat) {
                const auto* values = reinterpret_cast<const decltype(sample)*>(plane);
                for (int i = 0; i < frames; ++i) out[std::size_t(i)] = toFloat(values[first + std::size_t(i) * step]);
            };
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_U8: copy(uint8_t{}, [](uint8_t v) { return (int(v) - 128) / 128.0f; }); break;
            case AV_SAMPLE_FMT_S16: copy(int16_t{}, [](int16_t v) { return v / 32768.0f; }); break;
            case AV_SAMPLE_FMT_S32: copy(int32_t{}, [](int32_t v) { return float(v / 2147483648.0); }); break;
            case AV_SAMPLE_FMT_S64:
                copy(int64_t{}, [](int64_t v) { return float(double(v) / 9223372036854775808.0); });
                break;
            case AV_SAMPLE_FMT_FLT: copy(float{}, [](float v) { return v; }); break;
            case AV_SAMPLE_FMT_DBL: copy(double{}, [](double v) { return float(v); }); break;
            default: return false;
            }
            channels[std::size_t(channel)] = out.data();
        }
        return true;
    }
};

AudioSamples::AudioSamples(std::unique_ptr<Decoder> decoder) : decoder(std::move(decoder)) {}

AudioSamples::~AudioSamples() = default;

std::unique_ptr<AudioSamples> AudioSamples::open(const QUrl& url) {
    auto decoder = std::make_unique<Decoder>();
    decoder->input = InputFile::open(url);
    if (!decoder->input || !decoder->frame || !decoder->packet) return nullptr;
    AVFormatContext* context = decoder->input->context();
    // The stream's rate and layout are only certain once a few packets have been looked at.
    if (!decoder->input->findStreamInfo()) return nullptr;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return nullptr;
    decoder->stream = context->streams[index];
    decoder->codec = openDecoder(decoder->stream);
    if (!decoder->codec) return nullptr;
    const int rate = decoder->stream->codecpar->sample_rate;
    if (rate <= 0) return nullptr;
    // 64-bit throughout: an hour at 48 kHz is already far past what 32 bits hold once it is
    // multiplied by the bucket count.
    qint64 frames = 0;
    if (decoder->stream->duration != AV_NOPTS_VALUE && decoder->stream->duration > 0)
        frames = av_rescale_q(decoder->stream->duration, decoder->stream->time_base, AVRational{1, rate});
    else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        frames = av_rescale(context->duration, rate, AV_TIME_BASE);
    std::unique_ptr<AudioSamples> samples(new AudioSamples(std::move(decoder)));
    samples->frames = std::max<qint64>(0, frames);
    return samples;
}

qint64 AudioSamples::next(std::vector<const float*>& channels) {
    Decoder& d = *decoder;
    for (;;) {
        const int received = avcodec_receive_frame(d.codec.get(), d.frame.get());
        if (received == 0) {
            if (d.frame->nb_samples <= 0) continue;
            // Samples that cannot be read as numbers end the file here; what came before stands.
            if (!d.convert(channels)) return 0;
            return d.frame->nb_samples;
        }
        if (received == AVERROR_EOF) return 0;
        if (received != AVERROR(EAGAIN) && received != AVERROR_INVALIDDATA) return -1;
        if (d.draining) return 0;
        // Feed the decoder the next packet of our stream.
        for (;;) {
            const int read = av_read_frame(d.input->context(), d.packet.get());
            if (read == AVERROR_EOF) {
                avcodec_send_packet(d.codec.get(), nullptr);
                d.draining = true;
                break;
            }
            if (read < 0) return -1;
            if (d.packet->stream_index != d.stream->index) {
                av_packet_unref(d.packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(d.codec.get(), d.packet.get());
            av_packet_unref(d.packet.get());
            // A damaged packet is passed over, as players do.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) return -1;
            break;
        }
    }
}
