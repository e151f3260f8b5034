/*
 * Checks names in both directions between phone and computer: as local file names, as names for
 * new or renamed phone folders and files, and against the rows already listed. The functions keep
 * no state and see only the rows passed in.
 */
#include "phone/PhoneNames.h"

#include <algorithm>

#include "fileops/NameRules.h"
#include "platform/NativePath.h"

bool isSafeLocalName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString newPhoneFolderName(const QList<PhoneItem>& rows) {
    const auto taken = [&rows](const QString& name) {
        return std::any_of(rows.begin(), rows.end(), [&name](const PhoneItem& row) { return row.name == name; });
    };
    QString name = QStringLiteral("New folder");
    // With "New folder" and "New folder (3)" taken, counter 2 gives "New folder (2)" and the loop
    // ends.
    for (int counter = 2; taken(name); ++counter) name = QStringLiteral("New folder (%1)").arg(counter);
    return name;
}

bool acceptablePhoneName(const QString& name, const PhoneItem& item, const QList<PhoneItem>& rows) {
    // A line feed pasted into the field shows as a space: the phone would get a name other than
    // the one seen.
    if (!isSafeLocalName(name) || controlCharacterRange(name).length > 0) return false;
    // The item's own row is skipped by id, so keeping the present name is accepted.
    return std::none_of(rows.begin(), rows.end(),
                        [&](const PhoneItem& row) { return row.id != item.id && row.name == name; });
}

bool clashesWithRows(const QList<QUrl>& urls, const QList<PhoneItem>& rows) {
    for (const QUrl& url : urls) {
        // A folder URL may end in "/", which would leave its last component empty.
        const QString name = displayText(nativeName(url.adjusted(QUrl::StripTrailingSlash)));
        for (const PhoneItem& row : rows)
            if (row.name == name) return true;
    }
    return false;
}
