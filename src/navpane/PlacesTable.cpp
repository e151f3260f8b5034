#include "navpane/PlacesTable.h"

PlacesTable::PlacesTable(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setHeaderHidden(true);
}
