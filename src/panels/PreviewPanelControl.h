#pragma once

#include <QUrl>

#include <optional>

class PreviewPanel;

// What a window answers when the preview panel looks for the window that feeds it: the panel
// asks the key window whether it takes control, and from then on asks it for the items.
class PreviewPanelController {
public:
    virtual ~PreviewPanelController() = default;
    virtual bool acceptsPreviewPanelControl(PreviewPanel* panel) = 0;
    virtual void beginPreviewPanelControl(PreviewPanel* panel) = 0;
    virtual void endPreviewPanelControl(PreviewPanel* panel) = 0;
};

// The items the panel shows, asked afresh at every question.
class PreviewPanelDataSource {
public:
    virtual ~PreviewPanelDataSource() = default;
    virtual int numberOfPreviewItems(PreviewPanel* panel) = 0;
    // The item at `index`; none outside 0 to the count less one.
    virtual std::optional<QUrl> previewPanel(PreviewPanel* panel, int index) = 0;
};
