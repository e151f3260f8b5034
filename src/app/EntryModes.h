#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

// What the program was started to do, read from its whole argument list (program path
// included). A switch counts only when an argument equals it exactly.
enum class EntryMode { normal, phoneParityTest, selfTest };

EntryMode entryMode(const QStringList& arguments);

// The items named on the command line, in order: paths (relative ones taken from the working
// folder) and file URLs (as desktop entries hand them over, "file:///..."), each as a standardized
// local URL from its bytes, so names that are not UTF-8 reach their items. Missing items are
// kept: the open request reports them. Switches are left out, and URLs of other kinds (a web
// address, a file on another host) are kept as they are for the request to drop.
QList<QUrl> requestedItems(const QList<QByteArray>& arguments);
