#pragma once

#include <QWidget>

// The thin progress bar along the window's edge.
class TransferProgressEdge : public QWidget {
    Q_OBJECT
public:
    explicit TransferProgressEdge(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(3); }
};
