#pragma once

#include <QWidget>

// The media player bar above the status row; no height until something plays.
class AudioPlayerBar : public QWidget {
    Q_OBJECT
public:
    explicit AudioPlayerBar(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(0); }
};
