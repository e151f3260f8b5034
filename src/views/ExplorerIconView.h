#pragma once

#include <QWidget>

// The icon view that draws the icon view modes of the file list.
class ExplorerIconView : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerIconView(QWidget* parent = nullptr) : QWidget(parent) {}
    bool isFileListFocused() const { return hasFocus(); }
};
