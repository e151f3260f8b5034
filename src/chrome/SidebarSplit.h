#pragma once

#include <QSplitter>

// The navigation pane beside the content area, with a thin divider between them.
class ExplorerSidebarSplit : public QSplitter {
    Q_OBJECT
public:
    explicit ExplorerSidebarSplit(QWidget* parent = nullptr);
    // The pane's width as the window starts: from "sidebar.width.v2", 240 when unset or not
    // positive, else kept within 180 to 480.
    static int startingWidth();
    int sidebarWidth = 240;
};
