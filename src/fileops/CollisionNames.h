#pragma once

#include <QByteArray>

#include <functional>

// Free names for new items, worked out on a name's native bytes, so names that are not UTF-8
// keep their bytes. `taken` answers whether a candidate name is in use.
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
