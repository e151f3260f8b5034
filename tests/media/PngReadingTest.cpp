// The quick reader of shared thumbnails: for the kinds of PNG it takes it must give exactly the
// picture the image reader gives, and for every other kind (and damaged files) nothing, so the
// image reader decides.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdlib>
#include <random>

#include <zlib.h>

#include "common/QtPrinters.h"
#include "media/PngReading.h"

namespace {

// Gradients with noise: the PNG writer then picks every one of the row filters somewhere.
QImage noisyPicture(QImage::Format format) {
    // The fixed seed gives the same picture on every run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    QImage picture(97, 61, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Ranges from -4 to 4: the remainder is 0 to 8, less 4.
            const int noise = int(random() % 9) - 4;
            // The mask wraps instead of clamping: at x = 0 with noise -4 the red is 252, and x * y
            // passes 255 many times. Such sharp jumps between neighbours vary the rows the writer
            // has to filter.
            picture.setPixel(x, y, qRgba((x * 2 + noise) & 0xff, (y * 4 + noise) & 0xff, (x * y + noise) & 0xff,
                                         (x + y * 3 + noise) & 0xff));
        }
    // Converting last means that all formats start from the same pixels; what a format cannot
    // hold, such as alpha in RGB32, is lost here.
    return picture.convertToFormat(format);
}

// The picture is taken by value, so the texts are set on a copy and the caller's picture stays as
// it was.
QByteArray pngOf(QImage picture, const QByteArray& uri) {
    picture.setText("Thumb::URI", QString::fromLatin1(uri));
    picture.setText("Thumb::MTime", "1700000000");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(QImageWriter(&buffer, "png").write(picture));
    return bytes;
}

// Appends length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data together; a reader rejects the chunk if the two are mixed up. The type must
// have at least four characters.
void appendChunk(QByteArray& file, const char* type, const QByteArray& data) {
    const auto appendNumber = [&file](quint32 number) {
        // Highest byte first, as PNG stores its numbers: 13 becomes 00 00 00 0d.
        for (int shift = 24; shift >= 0; shift -= 8) file.append(char((number >> shift) & 0xff));
    };
    appendNumber(quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    file.append(body);
    appendNumber(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// The writer above uses only some of the five row filters; this file uses them all, row by row
// in turn (none, left, up, average, nearest of the three).
QByteArray pngWithEveryFilter(const QImage& picture, bool alpha) {
    const int pixelBytes = alpha ? 4 : 3;
    const int length = picture.width() * pixelBytes;
    // The row above the first one counts as all zeros, so row 0 needs no special case.
    QByteArray rows, prior(length, '\0');
    for (int y = 0; y < picture.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            row += char(qRed(pixel));
            row += char(qGreen(pixel));
            row += char(qBlue(pixel));
            if (alpha) row += char(qAlpha(pixel));
        }
        const int filter = y % 5;
        rows += char(filter);
        for (int i = 0; i < length; ++i) {
            // The filters work on bytes from 0 to 255, but char may be signed: without uchar a
            // stored 200 would read as -56. Left means the same channel one pixel back, and is 0
            // in the first pixel.
            const int left = i >= pixelBytes ? uchar(row[i - pixelBytes]) : 0, up = uchar(prior[i]);
            const int upLeft = i >= pixelBytes ? uchar(prior[i - pixelBytes]) : 0;
            const int estimate = left + up - upLeft;
            const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up),
                      toUpLeft = std::abs(estimate - upLeft);
            // Ties go to left, then up, then upper left, and a decoder must use the same order.
            // With left 100, up 110 and upper left 105 the estimate is 105, the distances are 5, 5
            // and 0, and 105 is taken.
            const int nearest = toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
            const int predicted[5] = {0, left, up, (left + up) / 2, nearest};
            // The difference is kept modulo 256: a byte 3 predicted as 10 is stored as 249.
            rows += char(uchar(row[i]) - predicted[filter]);
        }
        // Predictions use the unfiltered bytes, so the plain row is kept, not what was written to
        // rows.
        prior = row;
    }
    QByteArray header;
    for (const quint32 side : {quint32(picture.width()), quint32(picture.height())})
        for (int shift = 24; shift >= 0; shift -= 8) header.append(char((side >> shift) & 0xff));
    header += char(8);
    // Colour type 6 is RGB with alpha, 2 is RGB without; it must agree with pixelBytes.
    header += char(alpha ? 6 : 2);
    header += QByteArray(3, '\0');
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    appendChunk(file, "IHDR", header);
    // The length is given because the text holds a zero byte between keyword and value: 10 + 1 +
    // 15 = 26. Without it the array would end after the keyword.
    appendChunk(file, "tEXt", QByteArray("Thumb::URI\0file:///p/x.jpg", 26));
    appendChunk(file, "IDAT", qCompress(rows).mid(4));  // past Qt's length, a zlib stream
    appendChunk(file, "IEND", {});
    return file;
}

TEST(PngReading, PlainPicturesAsTheImageReaderGivesThemOtherKindsLeftToIt) {
    const struct {
        const char* what;
        QImage::Format format;
        bool plain;
    } cases[] = {
        {"RGB", QImage::Format_RGB32, true},          {"RGBA", QImage::Format_ARGB32, true},
        {"grey", QImage::Format_Grayscale8, false},   {"palette", QImage::Format_Indexed8, false},
        {"16 bits", QImage::Format_RGBA64, false},
    };
    // A long text is stored compressed, a short one plain.
    const QByteArray uri = "file:///home/someone/Pictures/a%20rather%20long%20folder%20name/photo.jpg";
    for (const auto& c : cases) {
        const QByteArray file = pngOf(noisyPicture(c.format), uri);
        const std::optional<QHash<QByteArray, QByteArray>> texts = PngReading::texts(file);
        ASSERT_TRUE(texts) << c.what;
        EXPECT_EQ(texts->value("Thumb::URI"), uri) << c.what;
        EXPECT_EQ(texts->value("Thumb::MTime"), "1700000000") << c.what;

        const QImage quick = PngReading::plainPicture(file);
        const QImage reference = QImage::fromData(file, "png");
        ASSERT_FALSE(reference.isNull()) << c.what;
        // The kinds left to the image reader must still yield their texts, checked above, but no
        // quick picture.
        if (!c.plain) {
            EXPECT_TRUE(quick.isNull()) << c.what;
            continue;
        }
        ASSERT_FALSE(quick.isNull()) << c.what;
        // Images of different formats never compare equal, so the reference is first brought to
        // the quick picture's format.
        EXPECT_EQ(quick, reference.convertToFormat(quick.format())) << c.what;
    }
    for (const bool alpha : {false, true}) {
        const QByteArray file = pngWithEveryFilter(noisyPicture(QImage::Format_ARGB32), alpha);
        const QImage quick = PngReading::plainPicture(file);
        ASSERT_FALSE(quick.isNull()) << "alpha " << alpha;
        EXPECT_EQ(quick, QImage::fromData(file, "png").convertToFormat(quick.format())) << "alpha " << alpha;
        EXPECT_EQ(PngReading::texts(file)->value("Thumb::URI"), "file:///p/x.jpg");
    }
}

TEST(PngReading, DamagedFilesGiveNothingOrAPictureOfTheirSize) {
    const QByteArray file = pngOf(noisyPicture(QImage::Format_RGB32), "file:///p/x.jpg");
    EXPECT_FALSE(PngReading::texts("GIF89a"));
    EXPECT_TRUE(PngReading::plainPicture({}).isNull());
    // The cuts fall after the signature (8), inside the header chunk (20), right after it (8 + 25
    // = 33), in the middle, and one byte before the end of the last chunk ahead of the 12-byte
    // IEND.
    for (const qsizetype cut : {qsizetype(8), qsizetype(20), qsizetype(33), file.size() / 2, file.size() - 13}) {
        EXPECT_TRUE(PngReading::plainPicture(file.left(cut)).isNull()) << "cut at " << cut;
        // The result is ignored: the call only has to return.
        PngReading::texts(file.left(cut));
    }
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = file;
        // Each flip overwrites one byte of the copy, possibly the same one twice or with its old
        // value, so a round may still yield a picture.
        for (int flips = 0; flips < 4; ++flips) damaged[qsizetype(random() % quint32(damaged.size()))] = char(random());
        PngReading::texts(damaged);
        const QImage picture = PngReading::plainPicture(damaged);
        // No picture is a fine answer; one of another size would mean that a damaged header was
        // believed.
        if (!picture.isNull()) {
            EXPECT_EQ(picture.size(), QSize(97, 61)) << "round " << round;
        }
    }
}

}  // namespace
