// The details pane: a column beside the file list describing the selection.
#include "explorer/ExplorerDetailsPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/ByteCount.h"

#include "chrome/ControlBuilders.h"
#include "chrome/RootStack.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/FileIcons.h"
#include "explorer/FolderName.h"
#include "chrome/Palette.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"

// Describes the selection, or the folder shown when nothing is selected, in a column of labels
// under an image. detailsTexts turns items into plain strings without touching any widget, and
// showDetails puts them into the labels that configureDetailsPane built. updateDetails chooses
// what to describe; for a folder it shows a provisional text, reads the facts on a pool and fills
// them in on the main thread. The token in detailsLook ties such a read to the request that began
// it, so a newer request makes the older answer void.
DetailsTexts detailsTexts(const QList<Entry>& items, const QString& currentFolderPath,
                          const std::function<QString(qint64)>& byteCount, bool reading) {
    DetailsTexts texts;
    if (items.size() == 1) {
        const Entry& item = items.first();
        texts.title = folderName(item.url);
        texts.path = displayText(nativePath(item.url));
        // A package is a directory shown as a single file, so it takes the file icon.
        texts.image = item.directory && !item.package ? DetailsTexts::Image::FolderGlyph : DetailsTexts::Image::FileIcon;
        // Reading is tested first: the provisional entry has no date yet, and would otherwise show
        // the dash meant for an unknown one.
        const QString date = reading         ? QStringLiteral("Reading\u2026")
                             : item.modified ? Explorer::formatDate(*item.modified)
                                             : QStringLiteral("—");
        texts.meta = "Type\n" + item.kind + "\n\nModified\n" + date;
        if (!item.directory) texts.meta += "\n\nSize\n" + (item.factsUnknown ? QStringLiteral("—") : byteCount(item.size));
        return texts;
    }
    texts.title = itemCount(items.size()) + QStringLiteral(" selected");
    texts.path = currentFolderPath;
    texts.image = DetailsTexts::Image::Several;
    // Folders add nothing here: files of 300 and 200 bytes selected with a folder give 500, and
    // folders alone give 0. The count label in updateSelectionStatus adds the size of every
    // selected row, so the two totals can differ.
    qint64 total = 0;
    for (const Entry& item : items)
        if (!item.directory) total = addSizes(total, item.size);
    texts.meta = "Files total\n" + byteCount(total);
    return texts;
}

namespace {

constexpr int paneWidth = 260;
constexpr int inset = 16;


}  // namespace

void Explorer::configureDetailsPane() {
    const QString background = QStringLiteral("background: rgb(29, 29, 29);");
    detailsPane->setAttribute(Qt::WA_StyledBackground, true);
    detailsPane->setStyleSheet(background);
    detailsPane->rows()->setSpacing(14);
    detailsPane->rows()->setContentsMargins(inset, inset, inset, inset);
    hideScrollIndicators(detailsScroll);
    detailsScroll->setFixedWidth(paneWidth);
    detailsScroll->viewport()->setAttribute(Qt::WA_StyledBackground, true);
    detailsScroll->viewport()->setStyleSheet(background);

    FlatButton* close = makeButton({}, QStringLiteral("xmark"), [this] { toggleDetails(); }, 34,
                                   QStringLiteral("Close details pane"));
    QWidget* header = stack({label(QStringLiteral("Details"), 14, ink), spacer(), close});
    detailsPane->addArrangedView(header);

    if (!detailsImage) detailsImage = new QLabel(detailsPane);
    detailsImage->setFixedHeight(70);
    detailsImage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    detailsPane->addArrangedView(detailsImage);

    // The pointer is taken by reference so that the new label lands in the member itself;
    // updateDetails later tests detailsTitle to see whether the pane has been built.
    auto configure = [this](QLabel*& made, int pixelSize, const QColor& colour) {
        if (!made) made = label({}, pixelSize, colour);
        // Names and paths come from the disk: as plain text, a name holding markup such as <b> is
        // shown letter for letter.
        made->setTextFormat(Qt::PlainText);
        made->setWordWrap(true);
        made->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detailsPane->addArrangedView(made);
    };
    configure(detailsTitle, 16, ink);
    configure(detailsPath, 12, muted);
    configure(detailsMeta, 12, muted);
    // The width left between the insets is 260 - 2 * 16 = 228; fixing it makes long names and
    // paths wrap instead of widening the column.
    for (QWidget* view : {header, static_cast<QWidget*>(detailsImage), static_cast<QWidget*>(detailsTitle),
                          static_cast<QWidget*>(detailsPath), static_cast<QWidget*>(detailsMeta)})
        view->setFixedWidth(paneWidth - 2 * inset);
    detailsPane->rows()->addStretch(1);
    detailsScroll->hide();
}

void Explorer::toggleDetails() {
    // When the phone side handles the toggle, the window's own flag and pane stay as they are.
    if (phoneToggleDetails()) return;
    scheduleHoverRefresh();
    detailsVisible = !detailsVisible;
    if (detailsScroll) detailsScroll->setVisible(detailsVisible);
    if (detailsVisible) {
        // Opening the details closes the preview. The flag must go down with the pane, since
        // refresh shows the preview again whenever previewVisible is set.
        previewVisible = false;
        hidePreviewPane();
    }
    // Both calls read detailsVisible, so they come after the flip: the first returns at once if
    // the pane is now off, the second sets the button's checked state.
    updateDetails();
    updateActionState();
}

void Explorer::updateDetails() {
    if (!detailsVisible || !detailsTitle) return;
    // Voids any folder read still under way, so its late answer cannot replace the description of
    // a selection made since.
    detailsLook = QUuid();
    const QList<Entry> items = selected();
    if (!items.isEmpty()) {
        showDetails(items, false);
        return;
    }
    // Nothing selected: the pane describes the folder shown. Its date waits for its volume, which
    // may not answer: read in the background, it shows as being read until then.
    const QUrl folder = current();
    FileFacts known;
    known.directory = true;
    showDetails({Entry(folder, known)}, true);
    const QUuid token = QUuid::createUuid();
    detailsLook = token;
    QPointer<Explorer> weak(this);
    // The weak pointer is only carried through the pool and is tested on the main thread, where
    // the window lives; the worker touches nothing but its own copy of the folder's URL.
    Dispatch::onItemPool([weak, token, folder] {
        Entry read(folder);
        Dispatch::onMain([weak, token, read = std::move(read)] {
            // If the user moves from folder A to B while A is being read, detailsLook holds B's
            // token when A's answer arrives, and that answer is dropped.
            if (!weak || weak->detailsLook != token) return;
            weak->detailsLook = QUuid();
            weak->showDetails({read}, false);
        });
    });
}

void Explorer::showDetails(const QList<Entry>& items, bool reading) {
    // The current folder's path is used only for several items; a single item shows its own path.
    const DetailsTexts texts = detailsTexts(items, displayText(nativePath(current())), formatByteCount, reading);
    detailsTitle->setText(texts.title);
    detailsPath->setText(texts.path);
    detailsMeta->setText(texts.meta);
    if (detailsImage) {
        QIcon icon;
        switch (texts.image) {
        // A plain folder's icon is its coloured folder glyph.
        case DetailsTexts::Image::FolderGlyph:
        // Both single-item cases end here, and items.first() relies on the list not being empty,
        // which updateDetails ensures.
        case DetailsTexts::Image::FileIcon: icon = iconForEntry(items.first()); break;
        case DetailsTexts::Image::Several: icon = QIcon::fromTheme(QStringLiteral("edit-copy")); break;
        }
        // If the theme has no such icon the pixmap is null and the image area stays blank, at its
        // fixed height.
        detailsImage->setPixmap(icon.pixmap(64, 64));
    }
}
