// Phone items dropped on a local file list are downloaded into the target folder. The phone
// transfer engine and the reader of the phone-items type are not in this build yet: until they
// are, such a drop is recognised, shown as a copy while it hovers, and answered with a beep.
#include "fileops/PhoneDrops.h"

#include <QMimeData>

#include "explorer/Explorer.h"
#include "platform/Dialogs.h"

bool carriesPhoneItems(const QMimeData* data) {
    const QString type = QStringLiteral("local.tarnwell.phone-items");
    return data && data->hasFormat(type) && !data->data(type).trimmed().isEmpty();
}

bool Explorer::downloadDroppedPhoneItems(const QMimeData*, const QUrl&) {
    Dialogs::beep();
    return false;
}
