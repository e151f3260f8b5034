#pragma once

#include <QUrl>
#include <QWidget>

// The clickable breadcrumb of the address area.
class PathBar : public QWidget {
    Q_OBJECT
public:
    explicit PathBar(QWidget* parent = nullptr);
    QUrl url;
};
