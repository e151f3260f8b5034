#pragma once

#include <QPointer>
#include <QTreeView>

class Explorer;

// The details view of the file list: a table of the window's entries.
class FileTable : public QTreeView {
    Q_OBJECT
public:
    explicit FileTable(QWidget* parent = nullptr);
    QPointer<Explorer> owner;
};
