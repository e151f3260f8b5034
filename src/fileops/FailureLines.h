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

// The alert text of a batch: one line per error, in the order the errors first came, joined by
// line feeds. An error of one item reads as its name, ": " and the error ("a.txt: File exists"),
// or as the error alone where that already names the item between quotation marks;
// an error shared by several reads as their count, the first few names and the error
// ("1,701 items (a.txt, b.txt, c.txt and 1,698 more): File exists"). A batch of thousands fails
// for a handful of reasons, and an alert of a line per item would not fit on any screen: past
// the first lines, the rest are counted in one last line.
QString failureLines(const QList<ItemFailure>& failures);

// The same for a batch whose lines are the error sentences alone (Move to Trash): identical
// sentences become one line, with their count where more than one item failed so.
QString errorLines(const QStringList& errors);

// The headline of a batch's failure alert, whose lines then name the items: "Some items could
// not " and `what` when several failed ("Some items could not be deleted"), "One item could not "
// and `what` when one did.
QString failureTitle(qsizetype failed, const QString& what);

// The system's sentence for an errno value ("No such file or directory").
QString systemErrorText(int code);
