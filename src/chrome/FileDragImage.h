#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>

// The picture a drag of files carries, and the point of it that stays under the pointer.
struct FileDragImage {
    QPixmap pixmap;
    QPoint hotSpot;
};

// The icon and name of what is dragged on a small dark plate; several items show up to three of
// their icons stacked and a badge with their count. `icons` are the dragged items' icons in
// order (the first lies in front), `name` the first item's name, `count` how many items there
// are. The name is cut in the middle beyond 220 pixels, so a long name never makes the picture
// wide.
FileDragImage fileDragImage(const QList<QIcon>& icons, const QString& name, int count, qreal devicePixelRatio);

class QDrag;
class QWidget;

// A drag of the given rows of a file list, from `source`: the model's data for their names and
// the picture above. None when there is nothing to drag.
QDrag* fileRowsDrag(QWidget* source, QAbstractItemModel* model, const QList<int>& rows, int nameColumn);
