#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A batch of local file work never stops at a failed item; it collects one failure per item
// and reports them together in one alert after the batch.
struct ItemFailure {
    QString name;   // the item's name as the user knows it
    QString error;  // the system's sentence for what went wrong
};

// The alert text of a batch: one line per failed item, its name, ": " and the error, in the
// order the items failed, joined by line feeds.
QString failureLines(const QList<ItemFailure>& failures);

// The alert text of a batch whose lines are the error sentences alone (Move to Trash).
QString errorLines(const QStringList& errors);

// The system's sentence for an errno value ("No such file or directory").
QString systemErrorText(int code);
