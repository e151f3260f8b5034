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
    const QString upper = text.toUpper();
    const QString other = upper != text ? upper : text.toLower();
    return other != text ? other.toUtf8() : QByteArray();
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
