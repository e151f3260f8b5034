#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

// The preview pane beside the file list.
class ExplorerPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerPreviewPane(QWidget* parent = nullptr) : QWidget(parent) {}
    std::function<void()> onClose;

    // Shows the preview of the given items; clear() goes back to the empty summary. Both wait
    // for the preview itself to land.
    using QWidget::update;
    void update(const QList<QUrl>&) {}
    void clear() {}
};
