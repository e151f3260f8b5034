#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "panels/PreviewPanelControl.h"

class FlatButton;
class PreviewView;
class TextLabel;

// The preview panel: one tool window for the whole program that previews the items of the
// window controlling it, one at a time, stepping with the arrow keys. The key window takes
// control when the panel comes forward (and again when another window becomes key while it
// is open); the panel asks that window for its items at every reload. The panel's own events
// (its closing above all) are its own: closing it only lets go of its controller.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    // The panel, made on first use and kept until the program ends.
    static PreviewPanel* sharedPreviewPanel();
    static bool sharedPreviewPanelExists();

    // Gives control to `keyWindow` (the active window when none) if it accepts it, then shows
    // the panel in front with the keyboard.
    void makeKeyAndOrderFront(QWidget* keyWindow = nullptr);
    // Hides the panel; its controller lets go of it.
    void orderOut();
    // Asks the data source again; the item shown stays when it is still among the items.
    void reloadData();

    // The object that answers for the items (a PreviewPanelDataSource); none to let go.
    void setDataSource(QObject* source);
    QObject* dataSource() const { return source.data(); }
    QWidget* controller() const { return controllerWindow.data(); }

    int numberOfItems() const { return count; }
    int currentPreviewItemIndex() const { return index; }
    void setCurrentPreviewItemIndex(int index);
    // Every item the data source gives now, in its order.
    QList<QUrl> items() const;
    PreviewView* view() const { return preview; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PreviewPanel();
    void updateController(QWidget* keyWindow);
    void letGo();
    void showCurrent();
    void showFacts();
    std::optional<QUrl> itemAt(int at) const;

    QPointer<QWidget> controllerWindow;
    QMetaObject::Connection controllerGone;
    QPointer<QObject> source;
    int count = 0;
    int index = 0;
    bool placed = false;
    PreviewView* preview = nullptr;
    FlatButton* previousButton = nullptr;
    FlatButton* nextButton = nullptr;
    TextLabel* position = nullptr;
    TextLabel* facts = nullptr;
};
