#include "platform/LetterCase.h"

#include <QScopeGuard>
#include <QString>

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/FileOperations.h"

namespace {

// Text, when the name is valid UTF-8.
bool asText(const QByteArray& name, QString& text) {
    text = QString::fromUtf8(name);
    return text.toUtf8() == name;
}

// The text with each letter that has one in its other case (upper, else lower), where that letter
// alone changes and changes back. A volume that ignores case compares names letter by letter,
// and some letters have no other case of that kind: the capital of "ß" is "SS", of "ŉ" "ʼN", of
// a ligature its letters, and "İ" in small letters is two. Spelt so, a name is another name.
QString otherCase(const QString& text, bool upper) {
    QList<uint> letters = text.toUcs4();
    bool changed = false;
    for (uint& letter : letters) {
        const char32_t own = letter;
        const char32_t other = upper ? QChar::toUpper(own) : QChar::toLower(own);
        const char32_t back = upper ? QChar::toLower(other) : QChar::toUpper(other);
        if (other == own || back != own || QChar::toCaseFolded(other) != QChar::toCaseFolded(own)) continue;
        letter = other;
        changed = true;
    }
    return changed ? QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), letters.size()) : QString();
}

}  // namespace

bool sameIgnoringCase(const QByteArray& first, const QByteArray& second) {
    if (first == second) return true;
    QString a, b;
    if (asText(first, a) && asText(second, b)) return a.compare(b, Qt::CaseInsensitive) == 0;
    return first.size() == second.size() && qstrnicmp(first.constData(), second.constData(), size_t(first.size())) == 0;
}

QByteArray otherCaseSpelling(const QByteArray& name) {
    QString text;
    if (!asText(name, text)) {
        const QByteArray upper = name.toUpper();
        const QByteArray other = upper != name ? upper : name.toLower();
        return other != name ? other : QByteArray();
    }
    QString other = otherCase(text, true);
    if (other.isEmpty()) other = otherCase(text, false);
    return other.toUtf8();
}

bool isOtherSpellingOf(const QByteArray& to, const QByteArray& from) {
    // Asked while a caller still holds the error it is deciding about.
    const int error = errno;
    const auto keepError = qScopeGuard([error] { errno = error; });
    const QByteArray folder = parentPath(from);
    if (parentPath(to) != folder) return false;
    const QByteArray toName = lastComponent(to), fromName = lastComponent(from);
    if (toName == fromName || !sameIgnoringCase(toName, fromName)) return false;
    DIR* stream = ::opendir(folder.constData());
    if (!stream) return false;
    bool fromStored = false, otherStored = false;
    while (const dirent* item = ::readdir(stream)) {
        const QByteArray name = QByteArray::fromRawData(item->d_name, qsizetype(std::strlen(item->d_name)));
        if (name == fromName) fromStored = true;
        else if (sameIgnoringCase(name, toName)) otherStored = true;
    }
    ::closedir(stream);
    return fromStored && !otherStored;
}
