// The phone browser's state, its views and the callbacks they call, and its attachment to a
// window.
#include "phone/AndroidBrowser.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "chrome/ControlBuilders.h"
#include "chrome/OverlayScrollBar.h"
#include "chrome/Palette.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "panels/ExplorerPreviewPane.h"
#include "phone/PhoneTable.h"
#include "platform/FileSystem.h"
#include "platform/ModifierKeys.h"
#include "platform/NativePath.h"
#include "settings/FolderColors.h"
#include "views/ExplorerColumns.h"
#include "views/ExplorerIconView.h"

// Builds the views and wires their callbacks; the browser has no explorer window until
// configureLikeExplorer sets owner, so callbacks that need one test it first. The new UUID in the
// folder name keeps two browsers from sharing thumbnails.
AndroidBrowser::AndroidBrowser()
    : QWidget(nullptr),
      phoneSearch(std::make_unique<PhoneSearch>()),
      thumbnailCache(256),
      thumbnailFolder(urlFromNativePath(QFile::encodeName(fm.temporaryDirectory()) + "/Tarnwell-Thumbnails-" +
                                        QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper())) {
    status = new QLabel(QStringLiteral("Connecting\u2026"), this);
    status->setTextFormat(Qt::PlainText);
    status->setVisible(false);

    table = new PhoneTable;
    table->browser = this;
    fileScroll = table;
    icons = new ExplorerIconView;
    phonePreview = new ExplorerPreviewPane;
    phoneDetails = new QLabel;
    phoneDetailsHost = new QWidget;

    // The callbacks hold this guarded pointer instead of the bare object. Once it reads null they
    // fall back to neutral answers: no drag data, an ignored drop, no menu, no picture.
    QPointer<AndroidBrowser> weak(this);
    icons->remoteDragWriter = [weak](const QList<int>& tiles) { return weak ? weak->dragData(tiles) : nullptr; };
    icons->onDropOperation = [weak](QDropEvent* event) { return weak ? weak->dropOperation(event) : Qt::IgnoreAction; };
    icons->onPerformDrop = [weak](QDropEvent* event) { return weak && weak->performPhoneDrop(event); };
    icons->onDropExit = [weak] {
        if (weak) weak->icons->showDropTarget(std::nullopt);
    };
    icons->resolveRemoteMedia = [weak](const Entry& entry, std::function<void(std::optional<QUrl>)> completion) {
        if (weak) weak->prepareMedia(entry, std::move(completion));
    };
    // An empty result means there is no picture to offer. Files, and folders that are not found in
    // the listing, go on to the thumbnail lookup.
    icons->remoteThumbnail = [weak](const Entry& entry) -> std::optional<QImage> {
        if (!weak) return std::nullopt;
        // A folder of the listing shows its colour; an uncoloured one the glyph the canvas
        // draws itself when it gets no picture.
        if (entry.directory) {
            if (const std::optional<int> row = weak->rowOfEntry(entry.url)) {
                const QUrl folder = weak->folderURL(weak->items[*row]);
                if (!FolderColors::shared().hex(folder)) return std::nullopt;
                return FolderColors::shared().icon(folder).pixmap(QSize(160, 144)).toImage();
            }
        }
        return weak->thumbnail(entry);
    };

    // The table scrolls under a still pointer: the hover follows the rows.
    for (QScrollBar* bar : {table->verticalScrollBar(), table->horizontalScrollBar()})
        hoverScrollObservers.append(connect(bar, &QScrollBar::valueChanged, this, [weak] {
            if (weak && weak->owner) weak->owner->scheduleHoverRefresh();
        }));
    hideScrollIndicators(table);
    addOverlayScrollBars(table);

    auto* container = new QWidget;
    auto* stacked = new QGridLayout(container);
    stacked->setContentsMargins(0, 0, 0, 0);
    // Table and tiles share one grid cell and so fill the same area. The tiles start hidden, which
    // leaves the table as the first view.
    stacked->addWidget(table, 0, 0);
    stacked->addWidget(icons, 0, 0);
    // The tiles keep 8 pixels from the sides, as in the window's own icon view.
    icons->setContentsMargins(8, 0, 8, 0);
    icons->hide();

    icons->onSelectionChanged = [weak](const IndexSet& selection) {
        if (!weak || weak->syncingSelection) return;
        // The flag is up while the table takes over the tiles' selection, so a change echoed back
        // to the tiles is ignored above. It has to come down again afterwards, or every later tile
        // selection would be dropped.
        weak->syncingSelection = true;
        weak->table->selectRows(QList<int>(selection.begin(), selection.end()));
        weak->syncingSelection = false;
        weak->updateChrome();
        weak->updatePhonePreview();
    };
    icons->onOpen = [weak](int) {
        if (weak) weak->openSelection();
    };
    icons->onContextMenu = [weak](std::optional<int>, QContextMenuEvent*) -> QMenu* {
        return weak ? weak->contextMenu() : nullptr;
    };
    icons->onKeyDown = [weak](QKeyEvent* event) { return weak && weak->owner && weak->owner->handle(event); };
    icons->onMouseWheel = [weak](QWheelEvent* event) {
        if (!weak || !weak->owner) return false;
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // Only Ctrl without Alt changes the view size; any other wheel turn answers false and
        // leaves the size alone.
        if (!ctrlHeld(modifiers) || (modifiers & Qt::AltModifier)) return false;
        Explorer* window = weak->owner;
        // Touchpads may report exact pixels, which are preferred; wheels report just an angle.
        // Only the direction counts, so one event moves one step however large it is.
        const double delta = event->pixelDelta().isNull() ? event->angleDelta().y() : event->pixelDelta().y();
        const int step = delta > 0 ? 1 : -1;
        int position = std::clamp(step, 0, 9);
        if (window->viewSizeSlider) {
            // Positions stay within 0 to 9: at 9 another step up gives 10 and is clamped back to
            // 9.
            position = std::clamp(window->viewSizeSlider->value() + step, 0, 9);
            // Blocking the slider's signals keeps the new value from triggering a change of its
            // own, so the size changes once, through the call below.
            const QSignalBlocker quiet(window->viewSizeSlider);
            window->viewSizeSlider->setValue(position);
        }
        window->changeViewSize(position);
        return true;
    };

    // Plain text shows angle brackets and ampersands as they are instead of reading them as
    // markup.
    phoneDetails->setTextFormat(Qt::PlainText);
    phoneDetails->setWordWrap(true);
    phoneDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    phoneDetails->setFont(systemFont(13));
    QPalette colours = phoneDetails->palette();
    colours.setColor(QPalette::WindowText, ink);
    phoneDetails->setPalette(colours);
    // The fixed width less the 16-pixel margins leaves 248 pixels for the text, which wraps.
    phoneDetailsHost->setFixedWidth(280);
    // The same panel as the window's own details pane beside a local folder.
    phoneDetailsHost->setObjectName(QStringLiteral("phoneDetailsHost"));
    phoneDetailsHost->setAttribute(Qt::WA_StyledBackground, true);
    // Selecting by object name confines the background to the host; a bare declaration would also
    // reach the label inside it.
    phoneDetailsHost->setStyleSheet(QStringLiteral("#phoneDetailsHost { background: rgb(29, 29, 29); }"));
    auto* detailsLayout = new QVBoxLayout(phoneDetailsHost);
    detailsLayout->setContentsMargins(16, 18, 16, 0);
    detailsLayout->addWidget(phoneDetails);
    // The stretch takes the spare height and holds the text at the top.
    detailsLayout->addStretch(1);
    phoneDetailsHost->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretch lets the file area take all width the side panels leave. Hidden panels need no
    // room, so it spans the whole browser until one is shown. Adding them here also makes the
    // browser their owner.
    row->addWidget(container, 1);
    row->addWidget(phonePreview);
    row->addWidget(phoneDetailsHost);

    phonePreview->hide();
    phonePreview->onClose = [weak] {
        if (!weak) return;
        weak->phonePreview->hide();
        weak->phonePreview->clear();
        // The window's own flag must follow, or it would still count the preview as open after its
        // close button was used.
        if (weak->owner) weak->owner->previewVisible = false;
    };
}

AndroidBrowser::~AndroidBrowser() {
    for (const QMetaObject::Connection& observer : std::as_const(hoverScrollObservers)) disconnect(observer);
    // A running search, requests in flight and the thumbnail folder stay: their answers find the
    // browser gone and do nothing.
    // The views go first, while the browser is whole: nothing they report on the way out may
    // reach a browser half taken apart.
    table->browser = nullptr;
    // Deleting a child takes it out of its parent and layout, so the base class does not delete it
    // a second time.
    delete table;
    delete icons;
}

void AndroidBrowser::configureLikeExplorer(Explorer* explorer) {
    // Stored before the null test, so passing null detaches the browser and the callbacks that
    // need a window do nothing.
    owner = explorer;
    if (!explorer) return;
    // Columns and sort mark are copied only while the table has none; a later call leaves the
    // columns as they are. The row height, in contrast, is taken from the window each time.
    if (!table->hasColumns()) {
        table->copyColumns(explorer->table->header());
        table->showSortIndicator(explorer->sortKey, explorer->ascending);
    }
    if (auto* header = qobject_cast<ExplorerHeaderView*>(table->header())) header->owner = explorer;
    table->setRowHeight(explorer->table->rowHeight());
    applyViewMode(false);
    updateChrome();
}
