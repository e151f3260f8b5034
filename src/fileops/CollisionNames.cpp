#include "fileops/CollisionNames.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <climits>

namespace {

constexpr qsizetype longestName = NAME_MAX;

// The length of the UTF-8 sequence that begins at `at`, or 1 where no whole, shortest-form
// sequence of a character begins there.
qsizetype sequenceLength(const QByteArray& text, qsizetype at) {
    const auto byte = [&text](qsizetype i) { return uchar(text[i]); };
    const uchar lead = byte(at);
    qsizetype length = 0;
    char32_t character = 0, smallest = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) length = 2, character = lead & 0x1F, smallest = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, character = lead & 0x0F, smallest = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, character = lead & 0x07, smallest = 0x10000;
    else return 1;
    if (at + length > text.size()) return 1;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 1;
        character = (character << 6) | (byte(at + i) & 0x3F);
    }
    if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return 1;
    return length;
}

// stem + kept (+ "." + extension), the stem shortened so the whole fits one name.
QByteArray fittedName(const NameParts& parts, const QByteArray& kept) {
    const QByteArray ending = parts.extension.isEmpty() ? kept : kept + '.' + parts.extension;
    if (parts.stem.size() + ending.size() <= longestName) return parts.stem + ending;
    const QByteArray stem = characterPrefix(parts.stem, longestName - ending.size());
    if (!stem.isEmpty()) return stem + ending;
    // Not one character of the stem fits beside the extension: such an extension is no type
    // a reader would miss, and the start of the name is what tells the item.
    const QByteArray whole = parts.extension.isEmpty() ? parts.stem : parts.stem + '.' + parts.extension;
    return characterPrefix(whole, longestName - kept.size()) + kept;
}

// The first free name of stem + kept + suffix(n) + extension for n = 0, 1, 2 ... (suffix(0) is
// empty); a name is always found, as only finitely many can be taken.
template <typename Suffix>
QByteArray firstFree(const NameParts& parts, const QByteArray& kept, const NameTaken& taken, Suffix suffix) {
    for (qint64 n = 0;; ++n) {
        const QByteArray candidate = fittedName(parts, kept + (n == 0 ? QByteArray() : suffix(n)));
        if (!taken(candidate)) return candidate;
    }
}

QByteArray numberSuffix(qint64 n) {
    // The plain name is the first; numbering starts at 2.
    return " (" + QByteArray::number(n + 1) + ')';
}

}  // namespace

NameParts splitName(const QByteArray& name, bool folder) {
    const qsizetype dot = name.lastIndexOf('.');
    if (folder || dot <= 0) return {name, {}};
    return {dot == name.size() - 1 ? name : name.left(dot), name.mid(dot + 1)};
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
        return text.left(end);
    }
    qsizetype end = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype next = at + sequenceLength(text, at);
        if (next > bytes) break;
        end = at = next;
    }
    return text.left(end);
}

QByteArray copyName(const QByteArray& name, bool folder, const NameTaken& taken) {
    return firstFree(splitName(name, folder), {}, taken, [](qint64 n) {
        return n == 1 ? QByteArrayLiteral(" - Copy") : " - Copy (" + QByteArray::number(n) + ')';
    });
}

QByteArray numberedName(const QByteArray& name, bool folder, const NameTaken& taken) {
    return firstFree(splitName(name, folder), {}, taken, numberSuffix);
}

QByteArray aliasName(const QByteArray& itemName, const NameTaken& taken) {
    return firstFree({itemName, QByteArrayLiteral("alias")}, QByteArrayLiteral(" - Shortcut"), taken, numberSuffix);
}
