#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

#include "chrome/Palette.h"

// Small line glyphs addressed by the symbol names the interface uses ("chevron.left",
// "trash", "pin.fill", ...). They are drawn in code in the given tint, like template
// images: the tint is the glyph's only colour. The icon's name() is the symbol name, which
// also serves as its accessible description.
//
// symbol() answers a null icon for a name it does not know; callers then show no image.
// Like every widget helper here, these are for the main thread only.
QIcon symbol(const QString& name, const QColor& tint = ink);

// Every name symbol() can draw.
QStringList symbolNames();

// Recolours a symbol icon, as a content tint recolours a template image. Any other icon
// (a folder glyph, a file-type icon from the theme) keeps its own colours.
QIcon tinted(const QIcon& icon, const QColor& tint);

// True for icons made by symbol().
bool isSymbolIcon(const QIcon& icon);
