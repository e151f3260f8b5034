#include "fileops/CollisionNames.h"

#include <climits>

#include "platform/NativePath.h"

namespace {

constexpr qsizetype longestName = NAME_MAX;

// lead + stem + kept (+ "." + extension), the stem shortened so the whole fits one name.
QByteArray fittedName(const NameParts& parts, const QByteArray& kept, const QByteArray& lead) {
    const qsizetype room = longestName - lead.size();
    const QByteArray ending = parts.extension.isEmpty() ? kept : kept + '.' + parts.extension;
    if (parts.stem.size() + ending.size() <= room) return lead + parts.stem + ending;
    const QByteArray stem = characterPrefix(parts.stem, room - ending.size());
    if (!stem.isEmpty()) return lead + stem + ending;
    // Not one character of the stem fits beside the extension: such an extension is no type
    // a reader would miss, and the start of the name is what tells the item.
    const QByteArray whole = parts.extension.isEmpty() ? parts.stem : parts.stem + '.' + parts.extension;
    return lead + characterPrefix(whole, room - kept.size()) + kept;
}

// The first free name of lead + stem + kept + suffix(n) + extension for n = 0, 1, 2 ...
// (suffix(0) is empty); a name is always found, as only finitely many can be taken.
template <typename Suffix>
QByteArray firstFree(const NameParts& parts, const QByteArray& kept, const NameTaken& taken, Suffix suffix,
                     const QByteArray& lead = {}) {
    for (qint64 n = 0;; ++n) {
        const QByteArray candidate = fittedName(parts, kept + (n == 0 ? QByteArray() : suffix(n)), lead);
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

QByteArray copyName(const QByteArray& name, bool folder, const NameTaken& taken) {
    // A name that fits and is free is the answer as it stands: a paste of thousands asks this
    // for every item, most of them under their own names.
    const bool fits = name.size() <= longestName;
    if (fits && !taken(name)) return name;
    // The name itself is known to be taken: it is not asked about again.
    const NameTaken takenBesides = [&](const QByteArray& candidate) { return (fits && candidate == name) || taken(candidate); };
    return firstFree(splitName(name, folder), {}, takenBesides, [](qint64 n) {
        return n == 1 ? QByteArrayLiteral(" - Copy") : " - Copy (" + QByteArray::number(n) + ')';
    });
}

QByteArray numberedName(const QByteArray& name, bool folder, const NameTaken& taken) {
    return firstFree(splitName(name, folder), {}, taken, numberSuffix);
}

QByteArray linkName(const QByteArray& itemName, bool folder, const NameTaken& taken) {
    if (!taken(itemName)) return itemName;
    // The words lead the whole name, so a hidden item's link is "Link to .profile", and a long
    // name gives way at its end, never in the words.
    return firstFree(splitName(itemName, folder), {}, taken, numberSuffix, QByteArrayLiteral("Link to "));
}
