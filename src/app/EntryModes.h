#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

// What the program was started to do, read from its whole argument list (program path
// included). A switch counts only when an argument equals it exactly.
enum class EntryMode { normal, phoneParityTest, selfTest };

EntryMode entryMode(const QStringList& arguments);

// The items named on the command line (every argument after the program path that names an
// existing item, relative paths taken from the working folder), opened like requests of
// another program. Switches and anything that names nothing are left out.
QList<QUrl> requestedItems(const QStringList& arguments);
// The same from the arguments' bytes, so names that are not UTF-8 reach their items.
QList<QUrl> requestedItems(const QList<QByteArray>& arguments);
