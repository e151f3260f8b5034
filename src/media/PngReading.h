#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>

#include <optional>

// Reading the PNG files of the shared thumbnail folder quickly. Thumbnailers write 8-bit RGB or
// RGBA rows without interlacing; such a file's image data is inflated in one piece (a reader that
// inflates a row at a time spends most of its time restarting the inflater), and its text chunks
// can be checked before any pixel is decoded. Safe on any thread.
namespace PngReading {

// The text chunks of a PNG file by key: plain, compressed and international ones (the last
// without a language). None when the bytes are not a PNG file.
std::optional<QHash<QByteArray, QByteArray>> texts(const QByteArray& file);

// The picture of an 8-bit RGB (as QImage::Format_RGB32) or RGBA (Format_ARGB32) PNG file that is
// not interlaced; a null image for any other kind of PNG, and for a damaged one.
QImage plainPicture(const QByteArray& file);

}  // namespace PngReading
