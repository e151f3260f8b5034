#pragma once

// Readable failure messages for Qt's types: text as text, bytes as text where they are UTF-8,
// geometry and colours by their values (lists of them print through these).
//
// The build puts this file first in every test source. GoogleTest's printer for a type is a
// template instantiated in each source that prints one; a source that did not see these would
// instantiate it otherwise (a QString as a list of "2-byte object <63-00>"), and the linker keeps
// one of the two for the whole executable, whichever it meets first.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <cstdio>
#include <ostream>

namespace qtPrinters {

inline void escaped(const char* format, unsigned code, std::ostream* out) {
    char escape[12];
    std::snprintf(escape, sizeof escape, format, code);
    *out << escape;
}

// Control characters, quotes and backslashes escaped as in C, anything else as its UTF-8: a line
// feed or an escape sequence in a name shows as what it is instead of acting on the terminal,
// and a lone surrogate, which has no UTF-8, shows its code.
inline void writeText(QStringView text, std::ostream* out) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        const char16_t code = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            *out << text.mid(i, 2).toUtf8().toStdString();
            ++i;
        } else if (unit.isSurrogate() || code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            switch (code) {
            case '\n': *out << "\\n"; break;
            case '\r': *out << "\\r"; break;
            case '\t': *out << "\\t"; break;
            default: escaped(code < 0x80 ? "\\x%02X" : "\\u%04X", code, out);
            }
        } else if (code == '"' || code == '\\') {
            *out << '\\' << char(code);
        } else {
            *out << text.mid(i, 1).toUtf8().toStdString();
        }
    }
}

}  // namespace qtPrinters

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"';
    qtPrinters::writeText(text, out);
    *out << '"';
}

inline void PrintTo(QChar character, std::ostream* out) {
    *out << '\'';
    qtPrinters::writeText(QStringView(&character, 1), out);
    *out << '\'';
}

// Native paths and file contents: as text when they are UTF-8, else every byte outside printable
// ASCII as "\xNN".
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"';
    if (QByteArrayView(bytes).isValidUtf8()) {
        qtPrinters::writeText(QString::fromUtf8(bytes), out);
    } else {
        for (const char byte : bytes) {
            const auto code = static_cast<unsigned char>(byte);
            if (code == '"' || code == '\\') *out << '\\' << byte;
            else if (code >= 0x20 && code < 0x7F) *out << byte;
            else qtPrinters::escaped("\\x%02X", code, out);
        }
    }
    *out << '"';
}

inline void PrintTo(const QUrl& url, std::ostream* out) { qtPrinters::writeText(url.toString(), out); }

inline void PrintTo(const QColor& colour, std::ostream* out) { *out << colour.name(QColor::HexArgb).toStdString(); }

inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << "x" << size.height(); }
inline void PrintTo(const QSizeF& size, std::ostream* out) { *out << size.width() << "x" << size.height(); }
inline void PrintTo(const QPoint& point, std::ostream* out) { *out << "(" << point.x() << ", " << point.y() << ")"; }
inline void PrintTo(const QPointF& point, std::ostream* out) { *out << "(" << point.x() << ", " << point.y() << ")"; }
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ") " << rect.width() << "x" << rect.height();
}
inline void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << "(" << rect.x() << ", " << rect.y() << ") " << rect.width() << "x" << rect.height();
}
