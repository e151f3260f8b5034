#pragma once

#include <QScrollArea>

// A scroll area whose mouse-wheel notches glide instead of jumping.
class SmoothExplorerScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit SmoothExplorerScrollView(QWidget* parent = nullptr);
};

// The tab strip's scroll view: wheel and trackpad scroll it sideways.
class TabScrollView : public SmoothExplorerScrollView {
    Q_OBJECT
public:
    explicit TabScrollView(QWidget* parent = nullptr) : SmoothExplorerScrollView(parent) {}
};

// Strips a scroll area of its scroll bars and frame.
void hideScrollIndicators(QAbstractScrollArea* view);
