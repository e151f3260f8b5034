#pragma once

#include <QPointer>
#include <QTreeView>

class Explorer;

// The navigation pane's table of places: pins, locations and the folder tree.
class PlacesTable : public QTreeView {
    Q_OBJECT
public:
    explicit PlacesTable(QWidget* parent = nullptr);
    QPointer<Explorer> owner;
};
