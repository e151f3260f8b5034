#pragma once

#include <QIcon>
#include <QString>

#include <functional>

struct Entry;

// Icons of files and folders. A folder is the program's own folder glyph; a file's icon comes
// from the icon theme by its type's own icon name ("application-pdf"), then by the type's
// generic icon name ("x-office-document"), and when the theme has neither, from an icon drawn
// here for the type's family (image, audio, video, text, archive, document, anything else).
// The user's own icon theme wins; the theme installed with the program fills in what it lacks,
// and stands in for it when the desktop names none.

// The icon of a row, looked up once per type; a symbolic link's carries the link emblem.
QIcon iconForEntry(const Entry& entry);

// The icon with the theme's link emblem ("emblem-symbolic-link", else one drawn here) in its
// lower left corner. A link shows the icon of what it leads to, so without the mark a link, and
// above all one whose target is gone, would pass for the item itself. Same picture, same mark.
QIcon withLinkEmblem(const QIcon& icon);
// The icon as it stands, marked when the row is a symbolic link: for pictures that do not come
// from iconForEntry (thumbnails, coloured folder glyphs).
QIcon linkMarked(const Entry& entry, const QIcon& icon);

// The icon of a type by its MIME name ("" for an unknown type).
QIcon iconForType(const QString& mimeName);

// The families the drawn icons are made for, and the family of a type.
enum class IconFamily { generic, image, audio, video, text, archive, document };
IconFamily iconFamily(const QString& mimeName);
QIcon drawnIcon(IconFamily family);

// The icon theme the program brings along, used as described above.
inline constexpr const char* bundledIconTheme = "breeze-dark";

// Which theme to use and which to fall back on, given the theme the desktop names and which
// themes are installed: the desktop's own when it is a real, installed theme (with ours behind
// it), else ours (the dark one, else its light sibling, else the desktop's usual Adwaita).
struct IconThemeChoice {
    QString theme;
    QString fallback;  // empty when `theme` is ours
};
IconThemeChoice chooseIconTheme(const QString& desktopTheme, const std::function<bool(const QString&)>& installed);
