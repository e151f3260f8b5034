#include "fileops/CollisionNames.h"

namespace {

QByteArray joinedName(const NameParts& parts, const QByteArray& suffix) {
    QByteArray name = parts.stem + suffix;
    if (!parts.extension.isEmpty()) name += '.' + parts.extension;
    return name;
}

// The first free name of stem + suffix(n) + extension for n = 1, 2, 3 ...; a name is always
// found, as only finitely many can be taken.
template <typename Suffix>
QByteArray firstFree(const QByteArray& name, bool folder, const NameTaken& taken, Suffix suffix) {
    if (!taken(name)) return name;
    const NameParts parts = splitName(name, folder);
    for (qint64 n = 1;; ++n) {
        const QByteArray candidate = joinedName(parts, suffix(n));
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace

NameParts splitName(const QByteArray& name, bool folder) {
    const qsizetype dot = name.lastIndexOf('.');
    if (folder || dot <= 0) return {name, {}};
    return {dot == name.size() - 1 ? name : name.left(dot), name.mid(dot + 1)};
}

QByteArray copyName(const QByteArray& name, bool folder, const NameTaken& taken) {
    return firstFree(name, folder, taken, [](qint64 n) {
        return n == 1 ? QByteArrayLiteral(" - Copy") : " - Copy (" + QByteArray::number(n) + ')';
    });
}

QByteArray numberedName(const QByteArray& name, bool folder, const NameTaken& taken) {
    return firstFree(name, folder, taken, [](qint64 n) {
        // The plain name is the first; numbering starts at 2.
        return " (" + QByteArray::number(n + 1) + ')';
    });
}
