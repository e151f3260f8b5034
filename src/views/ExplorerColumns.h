#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "chrome/TableLook.h"

class Defaults;
class Explorer;

// One column of the details table.
struct ExplorerColumn {
    QString key;  // identifier, sort key and the name kept in the visible-columns list
    QString title;
    int width = 0;
    int minimumWidth = 0;
    bool sortable = true;
};

// The six details columns in their default order.
const QList<ExplorerColumn>& explorerColumns();
// The column of a key, or none.
const ExplorerColumn* explorerColumn(const QString& key);

// The keys of the columns a new window shows: the stored list (else the default four), with the
// Dimensions column added once for good the first time a window is built. Writes the list and
// the flag back when it adds the column.
QStringList startingVisibleColumns(Defaults& defaults);

// The details table's header: a gradient over a glass backdrop, the dark sections with the sort
// indicator, the Columns menu on a right-click, a per-column minimum width, the Name column
// taking whatever width the others leave, and the order and widths kept under an autosave name.
class ExplorerHeaderView : public DarkHeader {
    Q_OBJECT
public:
    explicit ExplorerHeaderView(QWidget* parent = nullptr);
    ~ExplorerHeaderView() override;

    QPointer<Explorer> owner;
    // The backdrop behind the header; it never takes a click. It lies beside the header in the
    // table, which may delete it first.
    const QPointer<QWidget> glass;

    // The width the user gave the Name column; it shows wider while the table has room to spare.
    int nameWidth = 355;
    // Gives the Name column its width and the room the other visible columns leave.
    void fitNameColumn();

    // Restores the column order and widths saved under `name` and saves them on every change
    // the user makes from now on.
    void setAutosaveName(const QString& name);
    QString autosaveName() const { return saveName; }
    // The order and widths as kept: one {"key", "width"} map per column, in on-screen order.
    QVariantList savedLayout() const;
    void restoreLayout(const QVariantList& layout);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void sectionWasResized(int logical, int oldSize, int newSize);
    void scheduleSave();
    void saveNow();
    void placeGlass();
    int nameSection() const;
    // The width a column has, or has again once shown (the Name column: the width the user gave it).
    int keptWidth(int logical) const;

    QString saveName;
    // The last width of each column but Name, kept while it is hidden.
    QHash<int, int> widths;
    bool unsaved = false;
    bool adjusting = false;
};
