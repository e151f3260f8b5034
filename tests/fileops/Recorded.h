#pragma once

#include <QList>
#include <QString>

#include "platform/Dialogs.h"

// The scripted dialogs of one kind ("alert", "question", "text", "beep") in the order shown.
inline QList<Dialogs::Record> recorded(const QString& kind) {
    QList<Dialogs::Record> found;
    for (const Dialogs::Record& record : Dialogs::records())
        if (record.kind == kind) found.append(record);
    return found;
}
