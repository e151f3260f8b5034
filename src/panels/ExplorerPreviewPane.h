#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class FlatButton;
class PreviewView;
class TextLabel;

// The preview pane beside the file list: a live preview when exactly one readable file is
// selected, otherwise a short summary (symbol, title, sentence); under either the item's name
// and one line of its type and size. It shows the URLs it is given and reads no selection.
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

    // Whether the current user may read a path; replaceable for tests, which run as root.
    static std::function<bool(const QByteArray& path)> readable;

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
};
