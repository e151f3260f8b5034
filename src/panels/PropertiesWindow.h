#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "panels/PropertiesFacts.h"
#include "platform/FileSystem.h"

class BusyIndicator;
class QAbstractButton;
class QKeyEvent;
class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace Dispatch {
class SerialQueue;
class WorkItem;
}  // namespace Dispatch

// The segment a key press chooses in a switch of `count` segments showing `selected`, or none
// when the press is not one of the window's tab keys: Ctrl (or Meta, the Command key of a Mac
// keyboard) with Tab steps forward and with Shift+Tab back, wrapping; with 1 or 2 it picks
// the first or second. Alt spoils every one of them.
std::optional<int> propertiesTabShortcutTarget(const QKeyEvent& event, int selected, int count);

// The properties window itself. Its key handler is asked first about every key press inside
// it; Escape closes it and Return presses its default button.
class PropertiesWindow : public QWidget {
    Q_OBJECT
public:
    explicit PropertiesWindow(QWidget* parent = nullptr);

    std::function<bool(QKeyEvent*)> handleTabShortcut;
    QPointer<QAbstractButton> defaultButton;

Q_SIGNALS:
    // The window is closing; sent once per close.
    void closing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The column of rows of one tab, from the top.
class PropertiesDocument : public QWidget {
    Q_OBJECT
public:
    explicit PropertiesDocument(QWidget* parent = nullptr);
    QVBoxLayout* stack() const { return column; }

private:
    QVBoxLayout* column;
};

// A value of the window: selectable plain text that wraps anywhere (paths have no spaces to
// break at) and is exactly as tall as its lines. With a line limit, a text that needs more
// lines loses its middle.
class PropertiesText : public QTextEdit {
    Q_OBJECT
public:
    explicit PropertiesText(const QString& text, int pixelSize, const QColor& colour, QWidget* parent = nullptr);
    // The text as given, before any shortening.
    QString text() const { return fullText; }
    void setText(const QString& text);
    void setMaximumLines(int lines);
    int lineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString fullText;
    int maximumLines = 0;
};

// The General/Details switch: two segments side by side, one of them selected.
class PropertiesTabSwitch : public QWidget {
    Q_OBJECT
public:
    PropertiesTabSwitch(const QStringList& labels, int segmentWidth, QWidget* parent = nullptr);
    int selectedSegment() const { return selected; }
    void setSelectedSegment(int segment);
    int segmentCount() const { return int(labels.size()); }
    QString label(int segment) const { return labels.value(segment); }
    QSize sizeHint() const override;

Q_SIGNALS:
    // A segment was clicked.
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList labels;
    int segmentWidth;
    int selected = 0;
};

// One properties window and the reading of its items: the facts of every item, then the full
// size of the folders among them, counted in the background and written in as they come.
// The opener shows the window and keeps the controller until `onClose` reports the close.
class PropertiesWindowController : public QObject {
    Q_OBJECT
public:
    // The items are standardized and freed of duplicate paths, in the caller's order. Returns
    // with the window built, titled and styled and the reading started, but not shown.
    explicit PropertiesWindowController(const QList<QUrl>& urls, QObject* parent = nullptr);
    ~PropertiesWindowController() override;

    QList<QUrl> urls;
    std::function<void(PropertiesWindowController*)> onClose;
    std::shared_ptr<Dispatch::WorkItem> scanOperation;
    std::unique_ptr<Dispatch::SerialQueue> scanQueue;
    QHash<QString, PropertiesText*> fields;
    QScrollArea* generalScroll = nullptr;
    QScrollArea* detailsScroll = nullptr;
    PropertiesTabSwitch* tabs = nullptr;
    BusyIndicator* progress = nullptr;
    QLabel* scanStatus = nullptr;
    // The header's picture of a single item, drawn once its facts are read.
    QLabel* itemIcon = nullptr;
    bool windowClosed = false;

    PropertiesWindow* window() const { return windowView.get(); }
    // Shows the window in front and gives it the keyboard.
    void showWindow();
    // Closes the window; the close sequence runs once whichever way it closes.
    void close();

    // ----- Building
    void buildInterface();
    // Names and values are in `foreground`; row labels, the note and the status line in `secondary`.
    static const QColor foreground;
    static const QColor secondary;
    static QWidget* text(const QString& string, int size = 12, const QColor& colour = foreground, bool selectable = false);
    QWidget* row(const QString& label, const QString& key, const QString& value = QStringLiteral("Reading\u2026"));
    static QWidget* divider();
    PropertiesDocument* document(QScrollArea* scroll);
    static void append(QWidget* view, PropertiesDocument* to);
    void selectTab();
    bool handlePropertiesTabShortcut(QKeyEvent* event);
    void closeProperties();

    // ----- Reading and filling
    void beginReading();
    void windowWillClose();
    // Writes the value and its tool tip into the row of `key`; an unknown key is ignored.
    void set(const QString& key, const QString& value);
    // `defaultApplication` names what opens a single file, read along with the facts.
    void applyFacts(const QList<PropertiesFileFacts>& facts, const std::optional<QString>& defaultApplication);
    // Draws a single item's icon from its facts (those of what a link leads to); none when they
    // could not be read.
    void showItemIcon(const std::optional<FileFacts>& facts);
    void applySize(const PropertiesSizeSummary& summary, bool finished);

private:
    std::unique_ptr<PropertiesWindow> windowView;
};
