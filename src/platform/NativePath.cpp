#include "platform/NativePath.h"

#include <QList>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

int utf8SequenceLength(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    if (at + length > bytes.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (int i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

char32_t codePoint(const char* bytes, int length) {
    const auto byte = [&](int i) { return char32_t(static_cast<unsigned char>(bytes[i])); };
    if (length == 1) return byte(0);
    char32_t point = byte(0) & (0x7F >> length);
    for (int i = 1; i < length; ++i) point = (point << 6) | (byte(i) & 0x3F);
    return point;
}

namespace {

void appendEscaped(QString& text, const char* bytes, qsizetype length) {
    for (qsizetype i = 0; i < length; ++i) text += QString::asprintf("%%%02X", static_cast<unsigned char>(bytes[i]));
}

// Appends native bytes to URL text for QUrl's tolerant mode: well-formed text goes in as text
// (so the URL equals the one fromLocalFile makes), a literal "%" as "%25", and each byte that is
// not UTF-8 as "%XX", which QUrl keeps encoded.
// Characters are built from their code points: decoding one sequence at a time with
// QString::fromUtf8 takes a lone U+FEFF for a byte-order mark and drops it, and
// "\ufeffreport.txt" would name "report.txt". QUrl turns the non-characters past the first plane
// (U+1FFFE, U+1FFFF ... U+10FFFF) into a lone surrogate, so their bytes go in escaped instead.
void appendAsURLText(QString& text, const char* bytes, qsizetype size) {
    const QByteArray path = QByteArray::fromRawData(bytes, size);
    qsizetype at = 0;
    while (at < size) {
        // Plain ASCII runs, the usual case, go in whole.
        qsizetype run = at;
        while (run < size && static_cast<unsigned char>(bytes[run]) < 0x80 && bytes[run] != '%') ++run;
        if (run > at) {
            text += QLatin1String(bytes + at, run - at);
            at = run;
            continue;
        }
        const int length = utf8SequenceLength(path, at);
        if (length == 0) {
            appendEscaped(text, bytes + at, 1);
            ++at;
            continue;
        }
        if (bytes[at] == '%') {
            text += QLatin1String("%25");
            ++at;
            continue;
        }
        const char32_t point = codePoint(bytes + at, length);
        if (point > 0xFFFF && (point & 0xFFFE) == 0xFFFE) {
            appendEscaped(text, bytes + at, length);
        } else if (QChar::requiresSurrogates(point)) {
            text += QChar(QChar::highSurrogate(point));
            text += QChar(QChar::lowSurrogate(point));
        } else {
            text += QChar(char16_t(point));
        }
        at += length;
    }
}

QUrl urlFromURLText(const QString& text) {
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(text, QUrl::TolerantMode);
    return url;
}

}  // namespace

QUrl urlFromNativePath(const QByteArray& path) {
    // "//tmp" names "/tmp" on Linux, but a URL path that begins with "//" would have to be an
    // authority, and QUrl leaves such a URL empty: the leading slashes count once.
    qsizetype start = 0;
    while (path.size() - start > 1 && path[start] == '/' && path[start + 1] == '/') ++start;
    QString text;
    text.reserve(path.size() - start);
    appendAsURLText(text, path.constData() + start, path.size() - start);
    return urlFromURLText(text);
}

QByteArray nativePath(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl childURL(const QUrl& folder, const QByteArray& name) {
    QByteArray path = nativePath(folder);
    if (!path.endsWith('/')) path += '/';
    return urlFromNativePath(path + name);
}

QString pathKey(const QUrl& url) {
    if (!url.isLocalFile()) return url.path();
    const QByteArray path = nativePath(url);
    QString text = textFromUtf8(path);
    if (text.toUtf8() == path) return text;
    return QLatin1Char('\0') + url.path(QUrl::FullyEncoded);
}

QByteArray nativeName(const QUrl& url) {
    QByteArray path = nativePath(url);
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString displayText(const QByteArray& bytes) {
    // The UTF-8 reader puts U+FFFD where bytes do not read, which is what is shown.
    return textFromUtf8(bytes);
}

QByteArray editedNativeName(const QByteArray& original, const QString& edited) {
    // The name as shown, piece by piece: a well-formed character as itself, each byte that
    // does not read as one U+FFFD, which is how displayText shows it.
    struct Piece {
        QString text;
        QByteArray bytes;
    };
    QList<Piece> pieces;
    for (qsizetype at = 0; at < original.size();) {
        const int length = utf8SequenceLength(original, at);
        if (length == 0) {
            pieces.append({QString(QChar::ReplacementCharacter), original.mid(at, 1)});
            ++at;
        } else {
            const QByteArray bytes = original.mid(at, length);
            pieces.append({textFromUtf8(bytes), bytes});
            at += length;
        }
    }
    // Whole pieces only, so a character is never split between kept bytes and typed text.
    qsizetype head = 0, headLength = 0;
    while (head < pieces.size()) {
        const QString& text = pieces[head].text;
        if (QStringView(edited).sliced(headLength).startsWith(text)) {
            headLength += text.size();
            ++head;
        } else {
            break;
        }
    }
    qsizetype tail = pieces.size(), tailLength = 0;
    while (tail > head) {
        const QString& text = pieces[tail - 1].text;
        if (edited.size() - tailLength - text.size() < headLength) break;
        if (!QStringView(edited).first(edited.size() - tailLength).endsWith(text)) break;
        tailLength += text.size();
        --tail;
    }
    QByteArray name;
    for (qsizetype i = 0; i < head; ++i) name += pieces[i].bytes;
    name += QStringView(edited).sliced(headLength, edited.size() - headLength - tailLength).toUtf8();
    for (qsizetype i = tail; i < pieces.size(); ++i) name += pieces[i].bytes;
    return name;
}

ChildURLs::ChildURLs(const QUrl& folder) {
    QByteArray path = nativePath(folder);
    if (!path.endsWith('/')) path += '/';
    appendAsURLText(prefix, path.constData(), path.size());
}

QUrl ChildURLs::operator()(const char* name, qsizetype length) const {
    QString text;
    text.reserve(prefix.size() + length);
    text += prefix;
    appendAsURLText(text, name, length);
    return urlFromURLText(text);
}

QByteArray characterPrefix(const QByteArray& text, qsizetype bytes) {
    if (text.size() <= bytes) return text;
    if (bytes <= 0) return {};
    const QString decoded = QString::fromUtf8(text);
    if (decoded.toUtf8() == text) {
        // Text: whole characters as a reader sees them, a letter with its accents, a flag's pair.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, decoded);
        qsizetype end = 0;
        qsizetype from = 0;
        for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
            const qsizetype next = end + QStringView(decoded).sliced(from, to - from).toUtf8().size();
            if (next > bytes) break;
            end = next;
            from = to;
        }
        if (end > 0) return text.left(end);
        // Not even the first character fits (a letter under a hundred accents): a cut between
        // its code points still leaves text, where nothing at all would leave no name.
    }
    qsizetype end = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype next = at + std::max(utf8SequenceLength(text, at), 1);
        if (next > bytes) break;
        end = at = next;
    }
    return text.left(end);
}
