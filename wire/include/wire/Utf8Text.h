#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace wire {

// UTF-8 to text keeping every character. QString::fromUtf8 and QFile::decodeName drop a U+FEFF
// that opens the bytes, so the name "\ufeffreport.txt" would read as "report.txt", another item.
// Stateless: a sequence cut short at the end reads as U+FFFD instead of waiting for more.
inline QString textFromUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

}  // namespace wire
