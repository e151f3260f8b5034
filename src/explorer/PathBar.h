#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

// One component of the path bar: its title and, for a folder of the computer, its location.
struct PathBarItem {
    QString title;
    QUrl url;    // empty for the phone's components
    QIcon icon;  // shown before the title when there is one
};

// The items of a local location, one per folder from the root down; the root is titled
// like the startup disk.
QList<PathBarItem> pathBarItems(const QUrl& url);

// The clickable breadcrumb of the address area: one flat button per folder from the root
// down. A click records the component and emits `clicked`; the window reads `clickedItem`.
class PathBar : public QWidget {
    Q_OBJECT
public:
    explicit PathBar(QWidget* parent = nullptr);

    QUrl url() const { return location; }
    // Shows the folders of a local location.
    void setURL(const QUrl& url);
    // Replaces the components (the phone browser shows its own).
    void setItems(const QList<PathBarItem>& items);
    QList<PathBarItem> items() const { return shown; }
    // The component of the latest click, by position; none before any click.
    std::optional<int> clickedItem() const { return clicked_; }
    // Acts as a click on the component at `index` (keyboard access, tests).
    void clickItem(int index);

Q_SIGNALS:
    void clicked();

private:
    void rebuild();

    QUrl location;
    QList<PathBarItem> shown;
    std::optional<int> clicked_;
    QHBoxLayout* row = nullptr;
    QList<QWidget*> parts;
};

// A container that turns a click on its own background into a callback (the search box uses it
// so a click beside the field starts typing in it). Clicks on its children go to them.
class EditablePathBox : public QWidget {
    Q_OBJECT
public:
    explicit EditablePathBox(QWidget* parent = nullptr);
    std::function<void()> onEdit;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
