#include "explorer/PathBar.h"

PathBar::PathBar(QWidget* parent) : QWidget(parent) {}
