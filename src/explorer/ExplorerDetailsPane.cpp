// The details pane: a column beside the file list describing the selection.
#include "explorer/ExplorerDetailsPane.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "explorer/Explorer.h"
#include "explorer/FolderName.h"
#include "platform/FileSystem.h"

DetailsTexts detailsTexts(const QList<Entry>& items, const QString& currentFolderPath,
                          const std::function<QString(qint64)>& byteCount) {
    DetailsTexts texts;
    if (items.size() == 1) {
        const Entry& item = items.first();
        texts.title = folderName(item.url);
        texts.path = item.url.toLocalFile();
        texts.image = item.directory && !item.package ? DetailsTexts::Image::FolderGlyph : DetailsTexts::Image::FileIcon;
        texts.meta = "Type\n" + item.kind + "\n\nModified\n" +
                     (item.modified ? Explorer::formatDate(*item.modified) : QStringLiteral("—"));
        if (!item.directory) texts.meta += "\n\nSize\n" + byteCount(item.size);
        return texts;
    }
    texts.title = QString::number(items.size()) + " items selected";
    texts.path = currentFolderPath;
    texts.image = DetailsTexts::Image::Several;
    qint64 total = 0;
    for (const Entry& item : items)
        if (!item.directory) total = addSizes(total, item.size);
    texts.meta = "Files total\n" + byteCount(total);
    return texts;
}

namespace {

constexpr int paneWidth = 260;
constexpr int inset = 16;

// Stand-in until the window's shared byte-count formatting lands: decimal units like the
// file-size column, whole bytes below a kilobyte.
QString formatByteCountPlaceholder(qint64 bytes) {
    return QLocale(QLocale::English, QLocale::UnitedStates).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

}  // namespace

void Explorer::configureDetailsPane() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsColumn"));
    scroll->setFixedWidth(paneWidth);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#detailsColumn, QWidget#detailsContent { background: rgb(29, 29, 29); }"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("detailsContent"));
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(14);
    stack->setContentsMargins(inset, inset, inset, inset);

    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Details"), content);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(14);
    heading->setFont(headingFont);
    auto* close = new QToolButton(content);
    close->setAutoRaise(true);
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    if (close->icon().isNull()) close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("Close details pane"));
    connect(close, &QToolButton::clicked, this, [this] { toggleDetails(); });
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(close);
    stack->addLayout(header);

    if (!detailsImage) detailsImage = new QLabel(content);
    else detailsImage->setParent(content);
    detailsImage->setFixedHeight(70);
    detailsImage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stack->addWidget(detailsImage);

    auto makeLabel = [content](QLabel*& label, int pixelSize) {
        if (!label) label = new QLabel(content);
        else label->setParent(content);
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFixedWidth(paneWidth - 2 * inset);
    };
    makeLabel(detailsTitle, 16);
    makeLabel(detailsPath, 12);
    makeLabel(detailsMeta, 12);
    stack->addWidget(detailsTitle);
    stack->addWidget(detailsPath);
    stack->addWidget(detailsMeta);
    stack->addStretch(1);

    scroll->setWidget(content);
    scroll->hide();
    detailsColumn = scroll;
}

void Explorer::toggleDetails() {
    if (phoneToggleDetails()) return;
    scheduleHoverRefresh();
    detailsVisible = !detailsVisible;
    if (detailsColumn) detailsColumn->setVisible(detailsVisible);
    if (detailsVisible) {
        previewVisible = false;
        hidePreviewPane();
    }
    updateDetails();
    updateActionState();
}

void Explorer::updateDetails() {
    if (!detailsVisible || !detailsTitle) return;
    QList<Entry> items = selected();
    if (items.isEmpty()) items = {Entry(current())};
    const DetailsTexts texts = detailsTexts(items, current().toLocalFile(), formatByteCountPlaceholder);
    detailsTitle->setText(texts.title);
    detailsPath->setText(texts.path);
    detailsMeta->setText(texts.meta);
    if (detailsImage) {
        QIcon icon;
        switch (texts.image) {
        case DetailsTexts::Image::FolderGlyph: icon = QFileIconProvider().icon(QFileIconProvider::Folder); break;
        case DetailsTexts::Image::FileIcon: icon = QFileIconProvider().icon(QFileInfo(texts.path)); break;
        case DetailsTexts::Image::Several: icon = QIcon::fromTheme(QStringLiteral("edit-copy")); break;
        }
        detailsImage->setPixmap(icon.pixmap(64, 64));
    }
}
