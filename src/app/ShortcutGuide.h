#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// One line of the keyboard shortcut guide; an empty action makes the keys text a heading.
struct ShortcutRow {
    QString keys;
    QString action;
};

// Every shortcut the guide lists, in five sections, in order.
const QList<ShortcutRow>& explorerShortcutRows();

// The guide's window: a secondary window of its main window. Escape and Ctrl+W hide it, like its
// close button; the next F1 shows it again where it was.
class ShortcutGuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutGuideWindow(QWidget* owner);
};
