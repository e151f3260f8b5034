#pragma once

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPointer>

class ExplorerIconCanvas;

// The icon canvas draws its tiles itself, so it describes them to assistive technologies
// itself: the canvas is a list named "Files" whose children are one element per tile (made when
// first asked for), followed by the inline rename editor while one is open.

// Makes Qt describe every icon canvas through ExplorerIconCanvasAccessible. Idempotent.
void installIconViewAccessibility();

// Drops the canvas's tile elements (the list they stood for has changed or gone).
void forgetAccessibleItems(ExplorerIconCanvas* canvas);

// One tile. It stands for an index, not a file, and answers with neutral values once its canvas
// has gone or its index has left the listing.
class ExplorerIconAccessibilityItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ExplorerIconAccessibilityItem(ExplorerIconCanvas* canvas, int index);

    QPointer<ExplorerIconCanvas> canvas;
    const int index;

    // Adds the tile to the selection or takes it out.
    void setSelected(bool selected);
    // Selects the tile alone, focuses the canvas and scrolls to the tile; false when it is gone.
    bool press();

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The canvas as a list of its tiles.
class ExplorerIconCanvasAccessible : public QAccessibleWidget {
public:
    explicit ExplorerIconCanvasAccessible(QWidget* canvas);

    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The elements of the selected tiles, lowest index first.
    QList<QAccessibleInterface*> selectedChildren() const;

private:
    ExplorerIconCanvas* canvas() const;
};
