/*
 * Builds the texts shown for phone items: table cells, paths, the details block, properties and
 * the listing's status. Most take an item's plain fields directly and go through an Entry for kind
 * and dates. phoneAddressNames works the other way, splitting a typed or shown path back into
 * folder names, and so has to undo the phone name that phonePathText puts in front.
 */
#include "phone/PhoneTexts.h"

#include <algorithm>
#include <limits>

#include "explorer/ByteCount.h"
#include "explorer/CountText.h"
#include "explorer/Entry.h"
#include "explorer/Explorer.h"
#include "phone/PhoneName.h"

namespace {

QString dash() { return QStringLiteral("\u2014"); }

const QString rootName = QStringLiteral("Android USB");

// A size of 2^63 or more would turn negative in a plain cast, so it is held at the largest qint64.
qint64 clampedSize(quint64 size) {
    return size > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(size);
}

}  // namespace

QString phonePathText(const QList<PhoneItem>& folders) {
    // Begins with the name the window calls the phone by (its pane, tab and address), so a path
    // copied or read in a tool tip names the phone the person sees.
    QStringList names{PhoneName::shown()};
    // With the phone shown as "P", folders DCIM and Camera give "P/DCIM/Camera"; an empty list
    // gives just "P".
    for (const PhoneItem& folder : folders) names.append(folder.name);
    return names.join(QLatin1Char('/'));
}

QString phoneCellText(const PhoneItem& item, const QString& key) {
    if (key == QLatin1String("name")) return item.name;
    // A folder's size cell stays blank, while the details block shows a dash for it.
    if (key == QLatin1String("size")) return item.folder ? QString() : formatByteCount(clampedSize(item.size));
    const Entry entry(item);
    if (key == QLatin1String("kind")) return entry.kind;
    if (key == QLatin1String("modified")) return entry.modified ? Explorer::formatDate(*entry.modified) : dash();
    if (key == QLatin1String("created")) return entry.created ? Explorer::formatDate(*entry.created) : dash();
    if (key == QLatin1String("dimensions")) {
        // Both sides must be known and above zero here, unlike in the details block, where a width
        // is enough.
        if (item.width && item.height && *item.width > 0 && *item.height > 0)
            return QString::number(*item.width) + QStringLiteral(" \u00D7 ") + QString::number(*item.height);
        return dash();
    }
    return dash();
}

// The parents must not include the item itself: its name already stands on the first line, and the
// path line names only where it lies.
QString phoneDetailsBlock(const PhoneItem& item, const QList<PhoneItem>& parents) {
    const Entry entry(item);
    const QString unavailable = QStringLiteral("Unavailable from phone");
    const QString size = item.folder ? dash() : formatByteCount(clampedSize(item.size));
    const QString modified = entry.modified ? Explorer::formatDate(*entry.modified) : unavailable;
    const QString created = entry.created ? Explorer::formatDate(*entry.created) : unavailable;
    // Only the width decides: a phone that reports a width without a height shows "× 0".
    const QString dimensions = item.width && *item.width > 0
                                   ? QString::number(*item.width) + QStringLiteral(" \u00D7 ") +
                                         QString::number(item.height.value_or(0))
                                   : unavailable;
    return QStringList{item.name,
                       QString(),
                       entry.kind,
                       phonePathText(parents),
                       QString(),
                       QStringLiteral("Size: ") + size,
                       QStringLiteral("Modified: ") + modified,
                       QStringLiteral("Created: ") + created,
                       QStringLiteral("Dimensions: ") + dimensions}
        .join(QLatin1Char('\n'));
}

QStringList phoneAddressNames(const QString& text) {
    // The address box shows the phone's own name first, which may hold a "/" of its own.
    const QString phone = PhoneName::shown();
    QString rest = text;
    // The name must be the whole text or end at a slash, so a phone called "Cam" does not cut into
    // "Camera/x". For a phone called "A/B", the text "A/B/DCIM" leaves "/DCIM" and so the single
    // name DCIM; splitting first would have given A and B as folders.
    if (phone != rootName && (rest == phone || rest.startsWith(phone + QLatin1Char('/')))) rest.remove(0, phone.size());
    QStringList names = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Equal sizes mean no phone name was removed, so a leading "Android USB" is the root and is
    // dropped: "Android USB/DCIM" gives DCIM. After a removal, a folder that really has that name
    // is kept.
    if (rest.size() == text.size() && !names.isEmpty() && names.first() == rootName) names.removeFirst();
    return names;
}

QString phonePropertiesTitle(const QList<PhoneItem>& selection) {
    if (selection.size() == 1) return selection.first().name;
    // An empty selection also lands here and is titled as a count of zero.
    return itemCount(selection.size());
}

QString phonePropertiesText(const QList<PhoneItem>& selection) {
    QStringList lines;
    for (const PhoneItem& item : selection)
        lines.append(item.name + QStringLiteral(" \u2014 ") +
                     (item.folder ? QStringLiteral("Folder") : formatByteCount(clampedSize(item.size))));
    return lines.join(QLatin1Char('\n'));
}

QString phoneListingStatus(const QList<PhoneItem>& items) {
    // The hint about opening folders appears only when the listing holds at least one.
    const bool anyFolder = std::any_of(items.begin(), items.end(), [](const PhoneItem& item) { return item.folder; });
    return itemCount(items.size()) + (anyFolder ? QStringLiteral(" \u2022 Double-click a folder to open it") : QString());
}
