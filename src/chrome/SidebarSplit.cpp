#include "chrome/SidebarSplit.h"

#include <algorithm>

#include "platform/Defaults.h"

ExplorerSidebarSplit::ExplorerSidebarSplit(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setHandleWidth(1);
    setChildrenCollapsible(false);
}

int ExplorerSidebarSplit::startingWidth() {
    const double stored = Defaults::standard().numberValue("sidebar.width.v2").value_or(0);
    if (!(stored > 0)) return 240;
    return int(std::clamp(stored, 180.0, 480.0));
}
