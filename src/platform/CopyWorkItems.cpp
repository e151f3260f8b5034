#include "platform/CopyWorkItems.h"

#include <QUuid>

#include "platform/FileOperations.h"
#include "platform/WorkRecord.h"
#include "platform/WorkSweep.h"

namespace {

constexpr QByteArrayView prefix = ".Tarnwell-Copy-";
constexpr qsizetype uuidLength = 36;

}  // namespace

namespace CopyWorkItems {

QByteArray newName() {
    return prefix.toByteArray() + currentOwnerTag() + '-' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

std::optional<ProcessStamp> ownerOf(const QByteArray& name) {
    if (!name.startsWith(prefix)) return std::nullopt;
    const QByteArrayView rest = QByteArrayView(name).sliced(prefix.size());
    if (rest.size() <= uuidLength + 1 || rest[rest.size() - uuidLength - 1] != '-') return std::nullopt;
    if (QUuid::fromString(QLatin1StringView(rest.last(uuidLength))).isNull()) return std::nullopt;
    return parseOwnerTag(rest.first(rest.size() - uuidLength - 1));
}

void removeDeadIn(const QByteArray& folder) {
    const QByteArray standard = standardizedNativePath(folder);
    (void)WorkSweep::removeEnded([&standard](const QByteArray& path) { return standardizedNativePath(parentPath(path)) == standard; });
}

void removeLeftovers() {
    (void)WorkSweep::removeEnded([](const QByteArray&) { return true; });
}

void forgetFolders() { WorkRecord::forget(); }

}  // namespace CopyWorkItems
