// The view tree of a main window, built once: title strip, navigation row, command bar,
// the navigation pane beside the content area, and the rows along the bottom.
#include "explorer/Explorer.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "chrome/CommandRow.h"
#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "chrome/OverlayScrollBar.h"
#include "chrome/RootStack.h"
#include "chrome/SidebarSplit.h"
#include "chrome/SmoothScrolling.h"
#include "chrome/TitleStrip.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "fileops/TransferProgressEdge.h"
#include "media/AudioPlayerBar.h"
#include "navpane/PlacesTable.h"
#include "platform/PlatformNouns.h"
#include "panels/ExplorerPreviewPane.h"
#include "views/ExplorerIconView.h"

namespace {

class AddressFocusWatch : public QObject {
public:
    explicit AddressFocusWatch(Explorer* window) : QObject(window), window(window) {
        setObjectName(QStringLiteral("addressFocusWatch"));
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            window->endAddressEditing();
        return false;
    }

private:
    Explorer* window;
};

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 25);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 26);"));
    return line;
}

}  // namespace

FlatButton* Explorer::makeButton(const QString& title, const QString& symbolName, std::function<void()> action,
                                 int width, const QString& toolTip) {
    FlatButton* made = button(title, symbolName, this, std::move(action), width);
    made->setFocusPolicy(Qt::NoFocus);
    if (!toolTip.isEmpty()) setPlainToolTip(made, toolTip);
    return made;
}

void Explorer::buildUI() {
    // The glass backdrop fills the window; every row hangs in the root stack above it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* shell = new ExplorerGlassShell(this);
    outer->addWidget(shell);
    auto* shellLayout = new QVBoxLayout(shell);
    shellLayout->setContentsMargins(0, 0, 0, 0);
    auto* root = new ExplorerRootStack(shell);
    root->setOwner(this);
    shellLayout->addWidget(root);
    QVBoxLayout* rootLayout = root->rows();
    rootLayout->setSpacing(0);

    // Title strip: tabs on the left, the window's own buttons on the right.
    auto* minimize = makeButton({}, "minus", [this] { minimizeWindow(); }, 34, "Minimize");
    auto* zoom = makeButton({}, "square", [this] { zoomWindow(); }, 34, "Maximize / Restore");
    auto* closeButton = makeButton({}, "xmark", [this] { closeWindow(); }, 34, "Close window");
    auto* newTabButton = makeButton({}, "plus", [this] { newTab(); }, 34, "New tab · Ctrl+T");
    tabBackButton = makeButton({}, "chevron.left", [this] { scrollTabsLeft(); }, 24, "Scroll tabs left");
    tabForwardButton = makeButton({}, "chevron.right", [this] { scrollTabsRight(); }, 24, "Scroll tabs right");

    auto* strip = new TitleStrip(this);
    strip->owner = this;
    strip->setFixedHeight(48);
    tabScroll = new TabScrollView(strip);
    tabBar = new QWidget();
    tabBar->resize(228, 38);
    tabScroll->setWidget(tabBar);
    // Scroll areas fill what they hold with the window colour; the glass must show through.
    tabBar->setAutoFillBackground(false);
    hideScrollIndicators(tabScroll);
    tabScroll->setAccessibleName("Folder tabs. Scroll to see more tabs.");
    tabScroll->setFixedSize(228, 38);
    tabViewportWidth = 228;
    tabOverflowControls = new QWidget(strip);
    auto* overflowLayout = new QHBoxLayout(tabOverflowControls);
    // The strip's buttons stand 4 pixels up, level with the tab titles.
    overflowLayout->setContentsMargins(0, 0, 0, 4);
    overflowLayout->setSpacing(4);
    overflowLayout->addWidget(tabBackButton);
    overflowLayout->addWidget(tabForwardButton);
    tabOverflowControls->hide();
    tabOverflowWidth = 0;
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(10, 0, 6, 0);
    stripLayout->setSpacing(0);
    stripLayout->addWidget(tabScroll, 0, Qt::AlignBottom);
    stripLayout->addWidget(tabOverflowControls, 0, Qt::AlignBottom);
    stripLayout->addSpacing(6);
    auto* newTabHolder = new QWidget(strip);
    auto* newTabLayout = new QVBoxLayout(newTabHolder);
    newTabLayout->setContentsMargins(0, 0, 0, 4);
    newTabLayout->addWidget(newTabButton);
    stripLayout->addWidget(newTabHolder, 0, Qt::AlignBottom);
    stripLayout->addSpacing(16);
    stripLayout->addStretch(1);
    auto* windowButtons = stack({minimize, zoom, closeButton}, 6);
    stripLayout->addWidget(windowButtons, 0, Qt::AlignVCenter);
    rootLayout->addWidget(strip);

    // Navigation row: history buttons, the address box with its path bar, the search box.
    backButton = makeButton({}, "arrow.left", [this] { back(); }, 34, "Back · Alt+Left");
    forwardButton = makeButton({}, "arrow.right", [this] { forward(); }, 34, "Forward · Alt+Right");
    upButton = makeButton({}, "arrow.up", [this] { up(); }, 34, "Up one level · Alt+Up");
    auto* refreshButton = makeButton({}, "arrow.clockwise", [this] { refreshAction(); }, 34, "Refresh · F5");
    auto* chevron = makeButton({}, "chevron.down", [this] { focusAddress(); }, 34, "Edit address · Ctrl+L");
    chevron->setAccessibleName("Edit address");

    address->setPlaceholderText("Enter a folder path · Ctrl+L");
    address->setFrame(false);
    address->hide();
    connect(address, &QLineEdit::returnPressed, this, [this] { addressGo(); });
    // Editing the address ends whenever the field loses the keyboard focus (a click elsewhere,
    // Tab, another window), not only through Return or Escape; a context menu of the field's
    // own keeps it.
    address->installEventFilter(new AddressFocusWatch(this));
    connect(pathBar, &PathBar::clicked, this, [this] { pathClicked(); });
    pathWrap->setFixedHeight(34);
    // Room for the "…" and a readable part of the folder shown; at the narrowest windows the
    // search box gives way (down to its 140) rather than the path.
    pathWrap->setMinimumWidth(200);
    pathWrap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    styleGlassField(pathWrap);
    auto* pathLayout = new QGridLayout(pathWrap);
    pathLayout->setContentsMargins(12, 0, 0, 0);
    pathLayout->setHorizontalSpacing(8);
    pathBar->setFixedHeight(24);
    address->setFixedHeight(24);
    pathLayout->addWidget(pathBar, 0, 0, Qt::AlignVCenter);
    pathLayout->addWidget(address, 0, 0, Qt::AlignVCenter);
    pathLayout->addWidget(chevron, 0, 1, Qt::AlignVCenter);
    pathLayout->setColumnStretch(0, 1);

    search->setPlaceholderText("Search this folder");
    search->setFrame(false);
    search->setFixedHeight(20);
    connect(search, &QLineEdit::textChanged, this, [this] { searchChanged(); });
    // Return searches again, so the results pick up what has appeared since.
    connect(search, &QLineEdit::returnPressed, this, [this] { searchChanged(); });
    QPointer<Explorer> weak(this);
    auto* searchBox = new EditablePathBox(this);
    searchBox->onEdit = [weak] {
        if (weak) weak->focusSearch();
    };
    searchBox->setFixedHeight(34);
    searchBox->setMinimumWidth(140);
    searchBox->setMaximumWidth(270);
    // 270 wide whenever the row has room; the address box takes the rest.
    searchBox->setPreferredWidth(270);
    searchBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    styleGlassField(searchBox);
    auto* magnifier = new QLabel(searchBox);
    magnifier->setFixedSize(14, 14);
    const QIcon glass = symbol("magnifyingglass", muted);
    if (!glass.isNull()) magnifier->setPixmap(glass.pixmap(QSize(14, 14), devicePixelRatioF()));
    clearSearchButton = makeButton({}, "xmark.circle.fill", [this] { clearSearch(); }, 20, "Clear search");
    clearSearchButton->setAccessibleName("Clear search");
    clearSearchButton->setControlHeight(22);
    searchScopeButton = makeButton({}, "slider.horizontal.3", [this] { searchScopeMenu(searchScopeButton); }, 24,
                                   "Search scope");
    searchScopeButton->setAccessibleName("Search scope");
    searchScopeButton->setControlHeight(22);
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(12, 0, 6, 0);
    searchLayout->setSpacing(0);
    searchLayout->addWidget(magnifier);
    searchLayout->addSpacing(8);
    searchLayout->addWidget(search, 1);
    searchLayout->addSpacing(6);
    searchLayout->addWidget(clearSearchButton);
    searchLayout->addSpacing(2);
    searchLayout->addWidget(searchScopeButton);
    auto* navigationRow = padded(stack({backButton, forwardButton, upButton, refreshButton, pathWrap, searchBox}, 12), 56);
    rootLayout->addWidget(navigationRow);

    // Command bar.
    auto* newButton = makeButton("New  ⌄", "plus.circle", [this] { newMenu(actionButtons.value("new")); }, 34,
                                 "New folder · Ctrl+Shift+N");
    auto* cut = makeButton({}, "scissors", [this] { cutAction(); }, 34, "Cut · Ctrl+X");
    auto* copy = makeButton({}, "square.on.square", [this] { copyAction(); }, 34, "Copy · Ctrl+C");
    auto* paste = makeButton({}, "doc.on.clipboard", [this] { pasteAction(); }, 34, "Paste · Ctrl+V");
    auto* rename = makeButton({}, "character.cursor.ibeam", [this] { renameAction(); }, 34, "Rename · F2");
    auto* trash = makeButton({}, "trash", [this] { trashAction(); }, 34, "Move to Trash · Delete");
    auto* sortButton = makeButton("Sort  ⌄", "arrow.up.arrow.down", {}, 34, {});
    auto* viewButton = makeButton("View  ⌄", "list.bullet", {}, 34, {});
    hiddenButton = makeButton({}, "ellipsis", {}, 34, "More options");
    connect(sortButton, &QAbstractButton::clicked, this, [this, sortButton] { sortMenu(sortButton); });
    connect(viewButton, &QAbstractButton::clicked, this, [this, viewButton] { viewMenu(viewButton); });
    connect(hiddenButton, &QAbstractButton::clicked, this, [this] { moreMenu(hiddenButton); });
    auto* gear = makeButton({}, "gearshape", [this] { showCustomization(); }, 34, "Customize Tarnwell");
    auto* details = makeButton("Details", "sidebar.right", [this] { toggleDetails(); }, 34, "Show / hide details pane");
    details->setCheckable(true);
    auto* pin = makeButton("Pin folder", "pin", [this] { pinAction(); }, 34,
                           "Pin selected folders or the current folder to Quick access");
    // Keeps its width when retitled "Unpin".
    pin->setMinimumWidth(pin->sizeHint().width());
    phoneSendButton = makeButton("Send files", "arrow.up.doc", [this] { sendToAndroid(); }, 34, {});
    phoneSaveButton = makeButton(PlatformNouns::copyToComputer, "arrow.down.doc", [this] { saveFromAndroid(); }, 34, {});
    phoneSendButton->hide();
    phoneSaveButton->hide();
    actionButtons = {{"new", newButton}, {"cut", cut},       {"copy", copy}, {"paste", paste},
                     {"rename", rename}, {"trash", trash},   {"pin", pin},   {"details", details}};
    // Narrow windows (a quarter of a screen) keep every button: the row drops titles before
    // anything is cut off.
    auto* commandRow = new CommandRow({newButton, divider(this), cut, copy, paste, rename, trash, divider(this), sortButton,
                                       viewButton, divider(this), hiddenButton, phoneSendButton, phoneSaveButton, spacer(),
                                       pin, details, gear});
    commandRow->setObjectName(QStringLiteral("commandRow"));
    commandRow->setFixedHeight(48);
    auto* commandBar = new SmoothExplorerScrollView(this);
    commandBar->setWidget(commandRow);
    commandRow->setAutoFillBackground(false);
    commandBar->setFixedHeight(48);
    commandBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its buttons take no focus, and neither does the bar: a scroll area would take the focus a
    // click on any of them passes up (the gear, Details), and the list would lose the keyboard
    // until the next click in it, also after the window a button opened has closed.
    commandBar->setFocusPolicy(Qt::NoFocus);
    rootLayout->addWidget(commandBar);

    rootLayout->addWidget(separator());

    // Navigation pane beside the content area.
    auto* split = new ExplorerSidebarSplit(this);
    auto* paneHost = new QWidget(split);
    paneHost->setAttribute(Qt::WA_StyledBackground, true);
    paneHost->setStyleSheet(QStringLiteral("background: rgba(20, 20, 31, 31);"));
    auto* paneScroll = new SmoothExplorerScrollView(paneHost);
    paneScroll->setWidget(sidebar);
    // The pane's table scrolls its own rows; the area only gives it the pane's size.
    paneScroll->setWidgetResizable(true);
    sidebar->setAutoFillBackground(false);
    sidebar->setIndentation(0);
    auto* storage = makeButton("Storage", "internaldrive", [this] { showStorageOverview(); }, 34,
                               "View storage on all connected drives");
    storage->setAccessibleName("Storage — all connected drives");
    storage->setControlHeight(34);
    auto* paneLayout = new QVBoxLayout(paneHost);
    paneLayout->setContentsMargins(8, 8, 8, 10);
    paneLayout->setSpacing(8);
    paneLayout->addWidget(paneScroll, 1);
    auto* storageRow = new QHBoxLayout();
    storageRow->setContentsMargins(8, 0, 8, 0);
    storageRow->addWidget(storage);
    paneLayout->addLayout(storageRow);

    auto* surface = new FileGlassSurface(split);
    auto* surfaceLayout = new QGridLayout(surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    fileListScroll = table;
    hideScrollIndicators(table);
    addOverlayScrollBars(table);
    hideScrollIndicators(paneScroll);
    // At a window's first size the pane's last places (the volumes, the phone) can lie below
    // its edge, right where a row ends: a faint knob shows at rest that the pane scrolls.
    (new OverlayScrollBar(sidebar, Qt::Vertical))->setShownAtRest(true);
    hideScrollIndicators(commandBar);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    surfaceLayout->addWidget(table, 0, 0);
    configureColumns();
    iconView = new ExplorerIconView(surface);
    configureIconView(surface);
    surfaceLayout->addWidget(emptyLabel, 0, 0, Qt::AlignCenter);
    emptyLabel->raise();
    configureFolderAccess(surface);
    phoneHost = new QWidget(surface);
    surfaceLayout->addWidget(phoneHost, 0, 0);
    phoneHost->hide();
    phoneHost->raise();

    detailsScroll = new SmoothExplorerScrollView(this);
    detailsScroll->setViewport(new DetailsClip);
    detailsScroll->setWidgetResizable(true);
    detailsPane = new DetailsStack();
    detailsScroll->setWidget(detailsPane);
    detailsPane->setAutoFillBackground(false);
    configureDetailsPane();
    auto* content = new QWidget(split);
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(surface, 1);
    contentLayout->addWidget(detailsScroll);
    detailsScroll->hide();

    split->addWidget(paneHost);
    split->addWidget(content);
    split->setSidebarWidth(ExplorerSidebarSplit::startingWidth());
    // The rows above and below keep their heights down to the smallest window (600 × 320, with
    // the menu band and a playing player bar): the list gives way, so the status line keeps
    // its own band instead of being laid over the last rows.
    split->setMinimumHeight(48);
    rootLayout->addWidget(split, 1);

    // Bottom rows: player bar, progress edge, status line.
    rootLayout->addWidget(new AudioPlayerBar(this));
    transferProgress = new TransferProgressEdge(this);
    rootLayout->addWidget(transferProgress);
    // The status takes the width the row has left, however long its text: a read error's
    // sentence must not widen the window, and a short count must not shrink to nothing.
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusPolicy.setHorizontalStretch(1);
    status->setSizePolicy(statusPolicy);
    countLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* statusRow = padded(stack({status, countLabel, makeViewSizeControl()}, 12), 32);
    rootLayout->addWidget(statusRow);
    // Every view a window shows a name in draws it as plain text.
    address->setPalette(darkPalette());
    search->setPalette(darkPalette());
}

ExplorerPreviewPane* Explorer::ensurePreviewPane() {
    if (previewPane) return previewPane;
    previewPane = new ExplorerPreviewPane(this);
    QPointer<Explorer> weak(this);
    previewPane->onClose = [weak] {
        if (weak) weak->togglePreview();
    };
    previewPane->hide();
    // Beside the details pane, at the end of the content row.
    static_cast<QBoxLayout*>(detailsScroll->parentWidget()->layout())->addWidget(previewPane);
    return previewPane;
}
