#include "fileops/FileUndo.h"

#include "fileops/FailureLines.h"
#include "platform/NativePath.h"

QString leftBehindText(const QList<LeftBehind>& left) {
    QList<ItemFailure> named;
    QStringList sentences;  // errors that name their items themselves
    QList<std::pair<QByteArray, bool>> places;
    for (const LeftBehind& item : left) {
        if (item.name.isEmpty()) sentences.append(item.error);
        else named.append({item.name, item.error});
        const std::pair<QByteArray, bool> place{item.folder, item.inTrash};
        if (!places.contains(place)) places.append(place);
    }
    QStringList lines;
    if (!named.isEmpty()) lines.append(failureLines(named));
    if (!sentences.isEmpty()) lines.append(errorLines(sentences));
    for (const auto& [folder, inTrash] : places)
        lines.append((inTrash ? QStringLiteral("Left in the Trash: ") : QStringLiteral("Left in ")) + displayText(folder));
    return lines.join(QLatin1Char('\n'));
}
