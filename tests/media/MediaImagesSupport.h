#pragma once

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QString>

#include "common/QtPrinters.h"
#include "explorer/Entry.h"
#include "platform/NativePath.h"

// A JPEG of the given size and colour, carrying an EXIF orientation tag (1 to 8) when one is
// given: the tag sits in its own APP1 segment right after the start-of-image marker.
inline bool writeJpeg(const QString& path, QSize size, QColor colour = Qt::red, int orientation = 0) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "jpeg")) return false;
    if (orientation > 0) {
        QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);         // big-endian, first directory at 8
        tiff += QByteArray("\x00\x01", 2);                          // one entry
        tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // Orientation, SHORT, 1 value
        tiff += char(0) + QByteArray(1, char(orientation)) + QByteArray(2, '\0');
        tiff += QByteArray(4, '\0');  // no next directory
        const QByteArray body = QByteArray("Exif\x00\x00", 6) + tiff;
        const int length = int(body.size()) + 2;
        const QByteArray segment = QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + body;
        jpeg.insert(2, segment);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

// The entry a listing would make of the file now.
inline Entry entryOf(const QString& path) { return Entry(urlFromNativePath(QFile::encodeName(path))); }

// Gives the first track of an MP4 or QuickTime file the display matrix of a quarter turn
// clockwise, as phones store films shot upright (the ffmpeg here writes no such matrix itself).
inline bool turnFirstTrackQuarter(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("tkhd");
    if (at < 0 || bytes[at + 4] != 0) return false;  // version 0 only
    // a b u / c d v / x y w, big-endian 16.16 (w 2.30): (0, 1, 0 / −1, 0, 0 / 0, 0, 1).
    const quint32 matrix[9] = {0, 0x00010000, 0, 0xFFFF0000, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b) bytes[at + 44 + i * 4 + b] = char((matrix[i] >> (24 - 8 * b)) & 0xff);
    return file.seek(0) && file.write(bytes) == bytes.size();
}
