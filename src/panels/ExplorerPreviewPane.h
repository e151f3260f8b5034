#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/FileSystem.h"

class QLabel;
class BusyIndicator;
class FlatButton;
class PreviewView;
class TextLabel;

// The preview pane beside the file list: a live preview when exactly one readable file is
// selected, otherwise a short summary (symbol, title, sentence); under either the item's name
// and one line of its type and size. It shows the URLs it is given and reads no selection. A
// single item is looked at in the background (its volume may not answer), and shows as loading
// until then.
class ExplorerPreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerPreviewPane(QWidget* parent = nullptr);

    // Called when the user presses the pane's close button.
    std::function<void()> onClose;
    // The file URLs of the latest update, in their order; emptied by clear().
    QList<QUrl> displayedURLs;

    // Shows a selection. Every call starts afresh, also with the same URLs.
    void update(const QList<QUrl>& urls);
    // Back to the empty state.
    void clear();

    // Whether the current user may read a path; replaceable for tests, which run as root. Asked
    // off the window's thread.
    static std::function<bool(const QByteArray& path)> readable;

    // Whether the one item shown is still being looked at or read.
    bool loading() const;

    // What the pane shows now, for tests.
    PreviewView* preview() const;
    bool summaryShown() const;
    QString summaryTitleText() const;
    QString summaryBodyText() const;
    QString summarySymbolName() const { return summarySymbol; }
    QString fileNameText() const;
    QString fileNameToolTip() const;
    QString fileMetadataText() const;
    QWidget* closeButton() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showOne(const QUrl& url);
    void showLooked(const QUrl& url, const std::optional<FileFacts>& facts, bool readable);
    void showLoading(bool shown);
    void discardPreview();
    void showSummary(const QString& icon, const QString& title, const QString& text);
    void closePressed();

    QPointer<PreviewView> quickLook;
    QWidget* previewHost = nullptr;
    QWidget* summary = nullptr;
    QLabel* summaryIcon = nullptr;
    QLabel* summaryTitle = nullptr;
    QLabel* summaryText = nullptr;
    TextLabel* fileName = nullptr;
    TextLabel* fileMetadata = nullptr;
    FlatButton* close = nullptr;
    QString summarySymbol;
    QPointer<QWidget> shownInWindow;
    BusyIndicator* loadingMark = nullptr;
    // The look at the one item under way; a look whose token is not this one is dropped.
    QUuid look;
};
