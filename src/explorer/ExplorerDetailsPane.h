#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "explorer/Entry.h"

// What the details pane says about the items it describes (the selection, or the current folder
// when nothing is selected).
struct DetailsTexts {
    enum class Image { FolderGlyph, FileIcon, Several };
    QString title;
    QString path;
    QString meta;
    Image image = Image::FileIcon;
};

// `items` is not empty; `currentFolderPath` names the folder a multiple selection lies in;
// `byteCount` formats a size the way the rest of the window does. `reading`: the facts of the one
// item are still being read, and its date says so.
DetailsTexts detailsTexts(const QList<Entry>& items, const QString& currentFolderPath,
                          const std::function<QString(qint64)>& byteCount, bool reading = false);
