#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class DividerGrip;

// The navigation pane beside the content area. The pane keeps the width the user dragged it
// to (within 180 to 480, leaving the content 320 where the window allows) and that width is
// remembered across launches under "sidebar.width.v2". Between the two a thin translucent
// line is drawn; an 11-pixel band around it takes the drag, with a left-right resize cursor.
class ExplorerSidebarSplit : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerSidebarSplit(QWidget* parent = nullptr);

    // The first widget added is the navigation pane, the second the content.
    void addWidget(QWidget* view);

    // The pane's width as a window starts: the stored number when it is positive, kept within
    // 180 to 480; otherwise, and when nothing is stored, 240.
    static int startingWidth();
    static int widthFromStored(std::optional<double> stored);
    // The pane's width while the divider is dragged to `x` in a split `splitWidth` wide.
    static int draggedWidth(int x, int splitWidth);

    int sidebarWidth() const { return paneWidth; }
    void setSidebarWidth(int width);
    bool draggingDivider() const { return dragging; }
    static constexpr int dividerThickness = 1;
    // The band in which the divider can be grabbed, in the split's coordinates.
    QRect handleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class DividerGrip;
    void layoutPanes();
    void pressDivider(QPoint point);
    void dragDivider(QPoint point);
    void releaseDivider();

    QPointer<QWidget> pane;
    QPointer<QWidget> content;
    DividerGrip* grip = nullptr;
    int paneWidth = 240;
    bool dragging = false;
};
