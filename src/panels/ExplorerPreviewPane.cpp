// The preview pane and the explorer window's switch for it.
#include "panels/ExplorerPreviewPane.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <unistd.h>

#include "chrome/BusyIndicator.h"
#include "chrome/ControlBuilders.h"
#include "chrome/FlatButton.h"
#include "chrome/SmoothScrolling.h"
#include "chrome/Symbols.h"
#include "explorer/ByteCount.h"
#include "explorer/CountText.h"
#include "explorer/Entry.h"
#include "explorer/Explorer.h"
#include "explorer/FileIcons.h"
#include "panels/PreviewView.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"

namespace {

QColor white(qreal level, qreal alpha = 1) { return QColor::fromRgbF(level, level, level, alpha); }

QLabel* summaryLine(int size, QFont::Weight weight, const QColor& colour) {
    auto* line = new QLabel;
    line->setTextFormat(Qt::PlainText);
    line->setFont(systemFont(size, weight));
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, colour);
    line->setPalette(colours);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    line->setWordWrap(true);
    // At most four lines; the width comes from the column.
    line->setMaximumHeight(4 * line->fontMetrics().lineSpacing() + 2);
    // An ignored width hint keeps a long title from widening the column; the text wraps to the
    // width it is given.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return line;
}

}  // namespace

// access() follows links and judges by the process's real user ID, so a link counts as readable
// when its target is.
std::function<bool(const QByteArray& path)> ExplorerPreviewPane::readable = [](const QByteArray& path) {
    return ::access(path.constData(), R_OK) == 0;
};

ExplorerPreviewPane::ExplorerPreviewPane(QWidget* parent) : QWidget(parent) {
    setFixedWidth(280);
    setAccessibleName(QStringLiteral("Preview pane"));

    QLabel* title = label(QStringLiteral("Preview"), 14, white(0.9));
    title->setFont(systemFont(14, QFont::Medium));
    close = button({}, {}, nullptr, [this] { closePressed(); }, 30);
    close->setIcon(symbol(QStringLiteral("xmark"), white(0.9)));
    close->setFixedSize(30, 30);
    setPlainToolTip(close, QStringLiteral("Close preview pane (Alt+P)"));
    close->setAccessibleName(QStringLiteral("Close preview pane"));
    QWidget* header = stack({title, spacer(), close}, 8);
    header->setFixedHeight(30);

    fileName = label({}, 13, white(0.9));
    fileName->setFont(systemFont(13, QFont::Medium));
    fileName->setElideMode(Qt::ElideMiddle);
    fileName->setFixedHeight(19);
    fileMetadata = label({}, 11, white(0.67));
    fileMetadata->setElideMode(Qt::ElideRight);
    fileMetadata->setFixedHeight(16);

    previewHost = new QWidget;
    previewHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    summary = new QWidget(previewHost);
    summaryIcon = new QLabel;
    summaryIcon->setFixedSize(64, 64);
    summaryIcon->setAlignment(Qt::AlignCenter);
    summaryTitle = summaryLine(14, QFont::Medium, white(0.9));
    summaryText = summaryLine(12, QFont::Normal, white(0.67));
    auto* summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(0, 0, 0, 0);
    summaryColumn->setSpacing(12);
    summaryColumn->addWidget(summaryIcon, 0, Qt::AlignHCenter);
    summaryColumn->addWidget(summaryTitle);
    summaryColumn->addWidget(summaryText);
    // The summary sits 12 in from the host's sides, centred from top to bottom.
    auto* hostLayout = new QVBoxLayout(previewHost);
    hostLayout->setContentsMargins(12, 0, 12, 0);
    hostLayout->addStretch(1);
    hostLayout->addWidget(summary);
    hostLayout->addStretch(1);
    loadingMark = new BusyIndicator(BusyIndicator::Look::ring, previewHost);
    loadingMark->setFixedSize(22, 22);
    loadingMark->hide();
    // Keeps the preview and the loading mark in step with the host's size; the host's layout
    // places the summary only.
    previewHost->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    // The column has no side margins, so each row brings its own. With 12 on either side the
    // preview host is 280 - 24 = 256 wide, while the header and the text lines stand 16 in.
    const auto inset = [column](QWidget* view, int side, int stretch = 0) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(side, 0, side, 0);
        row->addWidget(view);
        column->addLayout(row, stretch);
    };
    inset(header, 16);
    column->addSpacing(12);
    inset(previewHost, 12, 1);
    column->addSpacing(14);
    inset(fileName, 16);
    column->addSpacing(4);
    inset(fileMetadata, 16);

    // Gives event() a window to compare with. A pane made without a parent is its own window at
    // this point, so being put into a real window later counts as a change.
    shownInWindow = window();
    update({});
}

void ExplorerPreviewPane::update(const QList<QUrl>& urls) {
    // Anything that is not a local file is dropped before counting, so one local file selected
    // together with two other addresses is still previewed as a single file.
    QList<QUrl> kept;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) kept.append(url);
    discardPreview();
    // Clearing the token makes a look still under way for the earlier selection come to nothing
    // when it reports back, even if the new selection starts no look of its own.
    look = QUuid();
    showLoading(false);
    displayedURLs = kept;
    fileName->setText({});
    fileName->setToolTip({});
    fileMetadata->setText({});
    if (kept.size() == 1) {
        showOne(kept.first());
    } else if (kept.size() > 1) {
        showSummary(QStringLiteral("doc.on.doc"), itemCount(kept.size()) + QStringLiteral(" selected"),
                    QStringLiteral("Select a single file to see its preview."));
    } else {
        showSummary(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("Select a file to preview"),
                    QStringLiteral("A preview of the selected file appears here."));
    }
}

namespace {

// The root folder has no last name part to show, so an empty name is replaced by the platform's
// word for the root volume.
QString shownName(const QUrl& url) {
    const QString name = displayText(nativeName(url));
    return name.isEmpty() ? PlatformNouns::rootVolumeName : name;
}

}  // namespace

void ExplorerPreviewPane::showOne(const QUrl& url) {
    fileName->setText(shownName(url));
    setPlainToolTip(fileName, displayText(nativePath(url)));
    // Whether it is a folder and whether it may be read wait for its volume, which may not answer:
    // looked at in the background, the item shows as loading until then.
    showLoading(true);
    // A fresh token marks this look as the current one. If the selection changes before the answer
    // arrives, update() has cleared or replaced it, and the late result no longer matches.
    const QUuid token = QUuid::createUuid();
    look = token;
    // The pane may be destroyed while the pool works, so the task holds it weakly and touches it
    // only back on the main thread. The check is copied along, so replacing `readable` meanwhile
    // does not affect a look already started.
    QPointer<ExplorerPreviewPane> weak(this);
    Dispatch::onItemPool([weak, token, url, check = readable] {
        const std::optional<FileFacts> facts = fm.facts(url);
        // Only something that exists and is no folder is checked for access. A folder therefore
        // arrives with mayRead false, which is why showLooked() has to deal with folders before it
        // considers mayRead.
        const bool mayRead = facts && !facts->directory && check && check(nativePath(url));
        Dispatch::onMain([weak, token, url, facts, mayRead] {
            if (weak && weak->look == token) weak->showLooked(url, facts, mayRead);
        });
    });
}

void ExplorerPreviewPane::showLooked(const QUrl& url, const std::optional<FileFacts>& facts, bool mayRead) {
    // Ends the first half of loading(); from here on its answer depends on the preview alone.
    look = QUuid();
    showLoading(false);
    const Entry entry(url, facts, shownName(url));
    const QString type = entry.kind.isEmpty() ? QStringLiteral("File") : entry.kind;

    if (facts && facts->directory) {
        fileMetadata->setText(type);
        showSummary(QStringLiteral("folder"), QStringLiteral("Folder"),
                    QStringLiteral("Select a file inside this folder to preview its contents."));
        // Has to follow showSummary(), which sets the symbol's picture. The folder's own icon
        // replaces that picture, while summarySymbolName() goes on answering "folder".
        summaryIcon->setPixmap(iconForEntry(entry).pixmap(QSize(64, 64), devicePixelRatioF()));
        return;
    }
    // Without facts there is no size to show, so the type stands alone.
    fileMetadata->setText(facts ? type + QStringLiteral(" \u00B7 ") + formatByteCount(facts->size) : type);

    if (mayRead) {
        summary->hide();
        quickLook = new PreviewView(PreviewView::Style::compact, previewHost);
        // The host's layout does not manage this view, so it gets its first geometry here and
        // later ones from eventFilter().
        quickLook->setGeometry(previewHost->rect());
        quickLook->show();
        quickLook->setPreviewItem(url);
        return;
    }
    showSummary(QStringLiteral("doc"), QStringLiteral("Preview unavailable"),
                QStringLiteral("This file could not be read. Check that it is available and you have access."));
}

void ExplorerPreviewPane::clear() { update({}); }

// Showing the mark hides the summary, but hiding the mark does not bring it back: the caller has
// to follow with showSummary() or a preview, or the host stays empty.
void ExplorerPreviewPane::showLoading(bool shown) {
    if (!shown) {
        loadingMark->stopAnimation();
        loadingMark->hide();
        return;
    }
    summary->hide();
    loadingMark->move((previewHost->width() - loadingMark->width()) / 2, (previewHost->height() - loadingMark->height()) / 2);
    loadingMark->show();
    loadingMark->raise();
    loadingMark->startAnimation();
}

// Loading has two stages: the background look, which lasts as long as the token is set, and then
// the preview's own reading of the file.
bool ExplorerPreviewPane::loading() const { return !look.isNull() || (quickLook && quickLook->loading()); }

void ExplorerPreviewPane::discardPreview() {
    if (!quickLook) return;
    // The view lives on until the event loop gets to deleteLater(), so it is emptied, hidden and
    // taken out of the host first. Setting the pointer to null at once makes preview() and
    // loading() stop counting it before it is really gone.
    quickLook->setPreviewItem(std::nullopt);
    quickLook->close();
    quickLook->hide();
    quickLook->setParent(nullptr);
    quickLook->deleteLater();
    quickLook = nullptr;
}

void ExplorerPreviewPane::showSummary(const QString& icon, const QString& title, const QString& text) {
    summary->show();
    summarySymbol = icon;
    const QIcon image = symbol(icon, white(0.67));
    // A symbol without an image clears the label, so the picture of the previous summary does not
    // stay behind.
    summaryIcon->setPixmap(image.isNull() ? QPixmap() : image.pixmap(QSize(64, 64), devicePixelRatioF()));
    summaryTitle->setText(title);
    summaryText->setText(text);
}

void ExplorerPreviewPane::closePressed() {
    // Looked up at each press, so onClose may be set or replaced after construction; while it is
    // unset the button does nothing.
    if (onClose) onClose();
}

bool ExplorerPreviewPane::event(QEvent* event) {
    // The event arrives after the change: window() already names the new window, while
    // shownInWindow still holds the old one.
    if (event->type() == QEvent::ParentChange) {
        // Taken off its window, the pane lets go of its preview; a move within the window
        // (into its layout) keeps it.
        if (window() != shownInWindow) discardPreview();
        shownInWindow = window();
    } else if (event->type() == QEvent::Show) {
        // The window is looked up at each show, since the pane may have been moved to another one;
        // a window that keeps no hover registry is passed over.
        if (auto* registry = dynamic_cast<HoverRegistry*>(window())) registry->registerHoverButton(close);
    }
    return QWidget::event(event);
}

bool ExplorerPreviewPane::eventFilter(QObject* watched, QEvent* event) {
    // The host already has its new size when this event arrives, so its rect can be used here. The
    // event is passed on afterwards, as the host's layout needs it to place the summary.
    if (watched == previewHost && event->type() == QEvent::Resize) {
        if (quickLook) quickLook->setGeometry(previewHost->rect());
        loadingMark->move((previewHost->width() - loadingMark->width()) / 2,
                          (previewHost->height() - loadingMark->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

void ExplorerPreviewPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), white(0.5, 0.045));
}

// isHidden() tells whether the summary itself was hidden, so the answer also holds while the pane
// or its window is not on screen, when isVisible() would be false.
bool ExplorerPreviewPane::summaryShown() const { return !summary->isHidden(); }
QString ExplorerPreviewPane::summaryTitleText() const { return summaryTitle->text(); }
QString ExplorerPreviewPane::summaryBodyText() const { return summaryText->text(); }
QString ExplorerPreviewPane::fileNameText() const { return fileName->text(); }
QString ExplorerPreviewPane::fileNameToolTip() const { return fileName->toolTip(); }
QString ExplorerPreviewPane::fileMetadataText() const { return fileMetadata->text(); }
QWidget* ExplorerPreviewPane::closeButton() const { return close; }
PreviewView* ExplorerPreviewPane::preview() const { return quickLook.data(); }

// ---- The explorer window's side ----

void Explorer::hidePreviewPane() {
    if (!previewPane) return;
    previewPane->hide();
    // Clearing also drops the live preview and any look under way. When the pane is shown again it
    // stays in its empty state until the next update().
    previewPane->clear();
}
