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

// Which components a path bar of `available` pixels shows whole, given each component's width
// (`widths`, from the root down), the width of a separator between two of them, and the width of
// the "…" component that stands for the folded ones: all of them when they fit, else the "…"
// and as many of the nearest folders as fit whole, the last one always. Answers the index of
// the first component shown; 0 means nothing is folded.
int firstShownPathComponent(const QList<int>& widths, int separator, int fold, int available);

// The clickable breadcrumb of the address area: one flat button per folder from the root
// down. When they do not all fit, the earlier folders fold into a "…" component whose menu lists
// them, and the folders nearest the one shown stay whole. A click records the component and
// emits `clicked`; the window reads `clickedItem`.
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

    // The components folded into "…", from the root down (none while all fit).
    int foldedCount() const { return folded; }
    // The button of the component at `index`, and the "…" component.
    QToolButton* componentButton(int index) const { return segments.value(index); }
    QToolButton* foldButton() const { return fold; }

    // Asks for no more than its minimum: the bar takes what its row can spare and folds the
    // rest, rather than pushing its neighbours (the search box) aside.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    // Shows the components that fit the bar's width and folds the others.
    void arrange();
    int separatorWidth() const;

    QUrl location;
    QList<PathBarItem> shown;
    std::optional<int> clicked_;
    QHBoxLayout* row = nullptr;
    // One button per component; separators[i] stands before segments[i + 1].
    QList<QToolButton*> segments;
    QList<QWidget*> separators;
    QToolButton* fold = nullptr;
    QWidget* foldSeparator = nullptr;
    int folded = 0;
};

// A container that turns a click on its own background into a callback (the search box uses it
// so a click beside the field starts typing in it). Clicks on its children go to them.
class EditablePathBox : public QWidget {
    Q_OBJECT
public:
    explicit EditablePathBox(QWidget* parent = nullptr);
    std::function<void()> onEdit;

    // The width the box asks its row for (it may get less, down to its minimum); none: the width
    // of what it holds.
    void setPreferredWidth(std::optional<int> width);
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::optional<int> preferredWidth;
};
