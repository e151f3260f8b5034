#include "media/PngReading.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <libdeflate.h>

namespace {

// Thumbnails are at most 1024 pixels a side; anything far larger is no thumbnail.
constexpr quint32 largestSide = 4096;
// A text longer than this is no thumbnail's text.
constexpr size_t largestText = 64 * 1024;

quint32 bigEndian(const uchar* at) {
    return quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | quint32(at[3]);
}

struct Chunk {
    const uchar* type;
    const uchar* data;
    quint32 length;
    bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
};

// Walks the chunks of a PNG file in order; stops at the end, at IEND, or at a chunk that runs
// past the end of the bytes. The chunks' checksums are not examined: the image data carries its
// own, and a damaged text only fails to match.
class Chunks {
public:
    explicit Chunks(const QByteArray& file)
        : at(reinterpret_cast<const uchar*>(file.constData())), end(at + file.size()) {
        static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        valid = file.size() >= 8 && std::memcmp(at, signature, 8) == 0;
        at += valid ? 8 : 0;
    }
    bool isPng() const { return valid; }

    std::optional<Chunk> next() {
        if (!valid || end - at < 12) return std::nullopt;
        const quint32 length = bigEndian(at);
        if (length > quint64(end - at) - 12) return std::nullopt;
        const Chunk chunk{at + 4, at + 8, length};
        at += 12 + qsizetype(length);
        if (chunk.is("IEND")) valid = false;
        return chunk;
    }

private:
    const uchar* at;
    const uchar* end;
    bool valid;
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// One decompressor per thread, kept for the thread's life: it may not be shared, and making
// one for each file would cost more than small files take to inflate.
libdeflate_decompressor* decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> own(libdeflate_alloc_decompressor());
    return own.get();
}

// A zlib stream of at most `largestText` bytes, inflated; none when damaged or longer.
std::optional<QByteArray> inflateText(const uchar* data, size_t length) {
    libdeflate_decompressor* inflater = decompressor();
    if (!inflater) return std::nullopt;
    QByteArray text(qsizetype(largestText), Qt::Uninitialized);
    size_t written = 0;
    if (libdeflate_zlib_decompress(inflater, data, length, text.data(), largestText, &written) != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    text.truncate(qsizetype(written));
    return text;
}

// Undoes one row's filter in place; `prior` is the row above as decoded, or null for the first.
bool unfilter(uchar* row, const uchar* prior, qsizetype length, int pixelBytes, uchar filter) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (qsizetype i = pixelBytes; i < length; ++i) row[i] = uchar(row[i] + row[i - pixelBytes]);
        return true;
    case 2:
        if (prior)
            for (qsizetype i = 0; i < length; ++i) row[i] = uchar(row[i] + prior[i]);
        return true;
    case 3:
        for (qsizetype i = 0; i < length; ++i) {
            const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int up = prior ? prior[i] : 0;
            row[i] = uchar(row[i] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (qsizetype i = 0; i < length; ++i) {
            const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int up = prior ? prior[i] : 0;
            const int upLeft = prior && i >= pixelBytes ? prior[i - pixelBytes] : 0;
            const int estimate = left + up - upLeft;
            const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up),
                      toUpLeft = std::abs(estimate - upLeft);
            const int predicted = toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
            row[i] = uchar(row[i] + predicted);
        }
        return true;
    default:
        return false;
    }
}

}  // namespace

namespace PngReading {

std::optional<QHash<QByteArray, QByteArray>> texts(const QByteArray& file) {
    Chunks chunks(file);
    if (!chunks.isPng()) return std::nullopt;
    QHash<QByteArray, QByteArray> found;
    while (const std::optional<Chunk> chunk = chunks.next()) {
        if (chunk->is("IDAT")) continue;
        const bool plain = chunk->is("tEXt"), compressed = chunk->is("zTXt"), international = chunk->is("iTXt");
        if (!plain && !compressed && !international) continue;
        const char* data = reinterpret_cast<const char*>(chunk->data);
        const char* stop = data + chunk->length;
        const char* keyEnd = static_cast<const char*>(std::memchr(data, '\0', chunk->length));
        if (!keyEnd || keyEnd == data) continue;
        const QByteArray key(data, keyEnd - data);
        const char* value = keyEnd + 1;
        if (plain) {
            found.insert(key, QByteArray(value, stop - value));
            continue;
        }
        bool inflate = compressed;
        if (international) {
            // Compression flag and method, then a language tag and a translated key, each ended by NUL.
            if (stop - value < 2) continue;
            inflate = value[0] != 0;
            value += 2;
            for (int skip = 0; skip < 2 && value; ++skip) {
                const char* nul = static_cast<const char*>(std::memchr(value, '\0', size_t(stop - value)));
                value = nul ? nul + 1 : nullptr;
            }
            if (!value) continue;
        } else {
            if (stop - value < 1 || value[0] != 0) continue;  // the only method there is
            ++value;
        }
        if (!inflate) {
            found.insert(key, QByteArray(value, stop - value));
        } else if (std::optional<QByteArray> text = inflateText(reinterpret_cast<const uchar*>(value), size_t(stop - value))) {
            found.insert(key, *text);
        }
    }
    return found;
}

QImage plainPicture(const QByteArray& file) {
    Chunks chunks(file);
    std::optional<Chunk> header = chunks.next();
    if (!header || !header->is("IHDR") || header->length != 13) return {};
    const quint32 width = bigEndian(header->data), height = bigEndian(header->data + 4);
    const uchar depth = header->data[8], colour = header->data[9];
    const bool plain = depth == 8 && (colour == 2 || colour == 6) && header->data[10] == 0 && header->data[11] == 0 &&
                       header->data[12] == 0;
    if (!plain || width == 0 || height == 0 || width > largestSide || height > largestSide) return {};

    QByteArray data;
    data.reserve(file.size());
    while (const std::optional<Chunk> chunk = chunks.next())
        if (chunk->is("IDAT")) data.append(reinterpret_cast<const char*>(chunk->data), qsizetype(chunk->length));
    const int pixelBytes = colour == 6 ? 4 : 3;
    const qsizetype rowBytes = qsizetype(width) * pixelBytes;
    const size_t rawSize = size_t(height) * size_t(rowBytes + 1);
    // The thread's buffer serves file after file: fresh pages for each would cost more than the
    // unfiltering.
    thread_local std::vector<uchar> raw;
    if (raw.size() < rawSize) raw.resize(rawSize);
    libdeflate_decompressor* inflater = decompressor();
    size_t written = 0;
    if (!inflater || data.isEmpty() ||
        libdeflate_zlib_decompress(inflater, data.constData(), size_t(data.size()), raw.data(), rawSize, &written) !=
            LIBDEFLATE_SUCCESS ||
        written != rawSize)
        return {};

    QImage picture(int(width), int(height), colour == 6 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull()) return {};
    const uchar* prior = nullptr;
    for (quint32 y = 0; y < height; ++y) {
        uchar* row = raw.data() + size_t(y) * size_t(rowBytes + 1);
        const uchar filter = *row++;
        if (!unfilter(row, prior, rowBytes, pixelBytes, filter)) return {};
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(int(y)));
        if (pixelBytes == 3) {
            for (quint32 x = 0; x < width; ++x, row += 3) out[x] = qRgb(row[0], row[1], row[2]);
        } else {
            for (quint32 x = 0; x < width; ++x, row += 4) out[x] = qRgba(row[0], row[1], row[2], row[3]);
        }
        prior = row - rowBytes;
    }
    return picture;
}

}  // namespace PngReading
