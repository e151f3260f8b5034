#pragma once

#include <QScrollArea>
#include <QWidget>

// The "File browser integration" window of DefaultBrowserSettings. Escape and Ctrl+W close it.
class DefaultBrowserSettingsWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// The window's page, hanging from the top of its scroll area.
class DefaultBrowserSettingsStack : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// The scroll area the page lies in: no background and no vertical scroller.
class DefaultBrowserSettingsClipView : public QScrollArea {
    Q_OBJECT
public:
    explicit DefaultBrowserSettingsClipView(QWidget* parent = nullptr);
};
