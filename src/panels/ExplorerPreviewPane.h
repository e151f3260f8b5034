#pragma once

#include <QWidget>

#include <functional>

// The preview pane beside the file list.
class ExplorerPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerPreviewPane(QWidget* parent = nullptr) : QWidget(parent) {}
    std::function<void()> onClose;
};
