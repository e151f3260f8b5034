#pragma once

#include <QByteArray>

#include <functional>

// Free names for new items, worked out on a name's native bytes, so names that are not UTF-8
// keep their bytes. `taken` answers whether a candidate name is in use.
//
// Every name chosen fits the 255 bytes a Linux file system takes for one name: where the suffix
// would make it longer, the stem gives way from its end, at a character boundary (between code
// points when not even its first character fits), and the extension and the suffix stay whole. Only an extension so long that not one character of the
// stem fits beside it is shortened too: the whole name then gives way as one stem.
using NameTaken = std::function<bool(const QByteArray& name)>;

// A name split for numbering: "report.final.pdf" into "report.final" and "pdf". A folder, a
// name without a dot, a name whose only dot leads it (".profile") and a name ending in a dot
// ("notes.") have no extension.
struct NameParts {
    QByteArray stem;
    QByteArray extension;  // without its dot; empty for none
};
NameParts splitName(const QByteArray& name, bool folder);

// The name under which a copy or move of `name` lands without replacing anything: the name
// itself while it is free, else " - Copy", then " - Copy (2)", " - Copy (3)" ... before the
// extension ("hello - Copy (2).txt").
QByteArray copyName(const QByteArray& name, bool folder, const NameTaken& taken);

// The name of a new item without replacing anything: the name itself while it is free, else
// " (2)", " (3)" ... before the extension ("New Folder (2)").
QByteArray numberedName(const QByteArray& name, bool folder, const NameTaken& taken);

// The name of a link to the item named `itemName`, as the desktop's file managers name links:
// the item's own name while it is free, else "Link to " and the name, numbered " (2)", " (3)"
// ... before the extension ("Link to budget (2).csv"; a folder has none). No extension is added,
// so the link shows its item's type. A long item name gives way; "Link to " stays.
QByteArray linkName(const QByteArray& itemName, bool folder, const NameTaken& taken);
