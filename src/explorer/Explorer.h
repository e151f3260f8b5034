#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "chrome/FlatButton.h"
#include "explorer/BusyWork.h"
#include "explorer/Entry.h"
#include "explorer/FolderListing.h"
#include "explorer/KeptSelection.h"
#include "explorer/TabState.h"
#include "fileops/ChosenItem.h"
#include "fileops/FileUndo.h"
#include "navpane/Place.h"
#include "panels/PreviewPanelControl.h"
#include "panels/StorageVolume.h"
#include "platform/Error.h"
#include "platform/ItemIdentity.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QAbstractButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTimer;
class QMenu;
class QAction;
class QKeyEvent;
class QMouseEvent;
class QCloseEvent;
class QEvent;
class QResizeEvent;
struct FolderChanges;
struct TransferJob;
class QAbstractAnimation;

class FileTable;
class PlacesTable;
class PathBar;
class TabScrollView;
class ExplorerTabView;
class DetailsStack;
class SmoothExplorerScrollView;
class ExplorerPreviewPane;
class ExplorerIconView;
class TransferProgressEdge;
class AndroidBrowser;
class StorageOverviewController;
class PropertiesWindowController;
class PinnedStore;
struct SidebarPinLayout;
class QMimeData;
class QDropEvent;
struct FileDropPlan;
struct PhoneItem;
namespace Workspace {
struct Application;
}
class ExplorerSearch;
class FolderWatcher;
struct FolderWhereabouts;
struct ShortcutState;
struct ShortcutAction;

// An item an operation made, as the operation made it: the work that made it notes it where it
// made it, before anyone else could reach it under its name.
struct MadeItem {
    QUrl url;
    ItemVersion made;
};

// The undo of an operation that made new items: they go to the Trash (undo never deletes), in
// order, each only while its name holds the item made, unchanged: an item replaced or changed
// since is left alone.
FileUndo trashUndo(const QList<MadeItem>& created);

// One main window. Its state is declared here once; each subsystem defines the methods of its
// feature in its own folder (listing in explorer/, transfers in fileops/, tabs in chrome/...).
class Explorer : public QWidget, public HoverRegistry, public PreviewPanelController, public PreviewPanelDataSource {
    Q_OBJECT
public:
    explicit Explorer(const std::optional<QUrl>& initialURL = std::nullopt);
    ~Explorer() override;

    // --- Window snap layouts: halves, quarters, maximize and restore on the window's screen
    std::optional<QRect> snapRestoreFrame;
    std::optional<QRect> lastSnapFrame;
    QPointer<QAbstractAnimation> snapAnimation;
    // Watches the window settle where the desktop put it after a snap.
    QPointer<QObject> snapSettle;
    // Positions: 0 left half, 1 right half, 2 maximize, 3 restore size, 4 to 7 the quarters top
    // left, top right, bottom left, bottom right.
    void snapWindow(int position, bool animated = true);
    // A double-click on the title strip: maximize, or back to the frame before.
    void toggleTitleBarMaximize();

    // --- Inline rename
    bool pendingRenameRefresh = false;
    QPointer<QLineEdit> renameEditor;
    std::optional<QUrl> renameURL;
    std::optional<ItemIdentity> renameIdentity;  // the item of the row renamed (a link's row: the link)
    QTimer* renameDelay = nullptr;
    std::optional<QUrl> renameClickURL;

    // --- Address area
    PathBar* pathBar = nullptr;
    QWidget* pathWrap = nullptr;
    bool compact = false;
    FileTable* table = nullptr;
    PlacesTable* sidebar = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* search = nullptr;
    FlatButton* clearSearchButton = nullptr;

    // --- Tab strip
    TabScrollView* tabScroll = nullptr;
    QWidget* tabBar = nullptr;
    int tabViewportWidth = 0;
    const double tabGap = 0;
    const double tabMinimumWidth = 112;
    const double tabMaximumWidth = 228;
    QHash<QUuid, ExplorerTabView*> tabViews;
    QWidget* tabOverflowControls = nullptr;
    int tabOverflowWidth = 0;
    FlatButton* tabBackButton = nullptr;
    FlatButton* tabForwardButton = nullptr;
    double tabDocumentWidth = 0;
    QList<ExplorerTabView*> orderedTabViews() const;
    bool animateTabs() const;
    QPointer<QAbstractAnimation> tabAnimation;        // tabs sliding to their places
    QPointer<QAbstractAnimation> tabScrollAnimation;  // a page scroll of the strip
    void rebuildTabs();
    void layoutTabs(bool animated = false, const QSet<QUuid>& inserted = {});
    void revealActiveTab();
    void updateTabScrollButtons();
    void scrollTabs(double direction);
    void scrollTabsLeft();
    void scrollTabsRight();
    // Tab commands; the buttons carry their tab's id as their object name.
    void activateTab(int index);
    void activateTabID(const QUuid& id);
    void newTab();
    void selectTab(QObject* sender);
    void closeTabButton(QObject* sender);
    void closeTabID(const QUuid& id);
    void closeTab(std::optional<int> index);  // none: the active tab
    // Tabs between windows: moving a tab to an index of this or another window (by a drop on a
    // title strip), and detaching one into a new window of its own (its menu item carries the
    // tab's id as text; a drag out of every strip). All refuse silently: false or none.
    void detachTabMenu(const QString& idText);
    Explorer* detachTab(const QUuid& id);
    bool moveTab(const QUuid& id, Explorer* target, int index);
    // A modal dialog of this window is up.
    bool showsSheet() const;
    // While a tab drag runs anywhere in the process, and while the icon canvas has the keyboard
    // focus in an icon mode (it hands the window's shortcuts on itself), the window's key monitor
    // lets keys pass untouched.
    bool keysPassUntouched() const;

    // --- Status bar and banners
    QLabel* status = nullptr;
    QLabel* countLabel = nullptr;
    QLabel* emptyLabel = nullptr;
    QWidget* folderAccessPanel = nullptr;
    QLabel* folderAccessTitle = nullptr;
    QLabel* folderAccessMessage = nullptr;
    std::optional<QUrl> blockedFolder;

    // --- Navigation row and command bar
    FlatButton* backButton = nullptr;
    FlatButton* forwardButton = nullptr;
    FlatButton* upButton = nullptr;
    FlatButton* hiddenButton = nullptr;
    std::unique_ptr<PinnedStore> pins;
    QMetaObject::Connection pinObserver;
    QMetaObject::Connection phoneNameObserver;
    bool syncingSidebar = false;
    QMap<QString, FlatButton*> actionButtons;
    std::optional<QUrl> sidebarContextURL;

    // --- Details and preview panes
    SmoothExplorerScrollView* detailsScroll = nullptr;
    DetailsStack* detailsPane = nullptr;
    QLabel* detailsTitle = nullptr;
    QLabel* detailsPath = nullptr;
    QLabel* detailsMeta = nullptr;
    QLabel* detailsImage = nullptr;
    bool detailsVisible = false;
    // The read of the folder shown, for the details pane while nothing is selected; a read whose
    // token is not this one is dropped.
    QUuid detailsLook;
    ExplorerPreviewPane* previewPane = nullptr;
    bool previewVisible = false;
    QPointer<QWidget> shortcutsWindow;

    // --- File views
    ExplorerIconView* iconView = nullptr;
    int viewMode = 6;
    double extraLargeIconSize = 160;
    QSlider* viewSizeSlider = nullptr;
    QWidget* fileListScroll = nullptr;
    bool synchronizingIconSelection = false;

    // --- Navigation pane
    QSet<QString> expandedSidebarPaths;  // by pathKey()
    // The volumes the pane lists, as last read off the main thread (Storage's list), with which
    // of them unfold; one read at a time, another to follow when mounts changed meanwhile.
    QList<StorageVolume> paneVolumes;
    QHash<QString, bool> paneVolumesExpandable;  // by pathKey()
    QUuid volumeRequest;
    bool volumesReading = false;
    bool volumesChanged = false;
    void readVolumes();
    // Whether the pane's pin and volume rows unfold, as answered off the main thread; rows not
    // here are asked on the spot. By pathKey().
    QHash<QString, bool> rootRowsExpandable;
    QList<int> sidebarDepths;
    QList<std::optional<int>> sidebarParents;
    // Places: the rows with the folder tree expanded into them (depths and parents recorded).
    QList<Place> expandSidebarPlaces(const QList<Place>& roots);
    // Pin commands and the pane's context menu (built anew for every request; the caller owns it).
    QMenu* sidebarMenu(int row);
    void openSidebarContext();
    void openSidebarContextTab();
    void pinSidebarContext();
    // Folder tree: expansion, selection, keys and opening.
    bool sidebarCanExpand(int row) const;
    std::optional<QStringList> sidebarIdentity(int row) const;
    std::optional<int> sidebarRow(const std::optional<QStringList>& identity) const;
    void selectSidebarTreeRow(int row, bool navigateFolder);
    void setSidebarExpanded(int row, bool expanded);
    void toggleSidebarExpansion(int row);
    // Left and Right arrows, keypad plus and minus; true when the key is used up.
    bool handleSidebarTreeKey(int key, bool keypad);
    void expandToCurrentFolder();
    void openSidebarSelection();
    void sidebarClicked(int row);
    void sidebarSelectionDidChange();
    // Reordering pins by dragging them within the pane (from this window or another).
    SidebarPinLayout sidebarPinLayout() const;
    std::optional<QUrl> draggedPin(const QObject* source, const QMimeData* data) const;
    // The row above which the drop line goes, or none when the drop is refused. `row` is the
    // row under the pointer (`onRow`) or the row count below the last row; `pointerY` is in
    // the pane's viewport.
    std::optional<int> validatePinDrop(const QObject* source, const QMimeData* data, int row, bool onRow,
                                       int pointerY);
    bool acceptPinDrop(const QObject* source, const QMimeData* data, int row);
    void pinDragEnded();

    // --- Phone
    FlatButton* phoneSendButton = nullptr;
    FlatButton* phoneSaveButton = nullptr;
    bool phoneFullWidth = false;
    QWidget* phoneHost = nullptr;
    QHash<QUuid, AndroidBrowser*> androidViews;
    bool androidConnected = false;

    // --- Secondary windows
    QPointer<StorageOverviewController> storageOverview;
    QList<QPointer<PropertiesWindowController>> propertiesWindows;

    // --- Keyboard focus mark; every assignment redraws the marks
    std::optional<int> keyboardFocusRow() const { return keyboardFocusRowValue; }
    void setKeyboardFocusRow(std::optional<int> row);
    bool extendingKeyboardSelection = false;

    // --- Listing
    QList<Entry> entries;
    QList<Place> places;
    QList<TabState> tabs;
    int active = 0;
    bool groupByType = false;
    ExplorerSearch* searchEngine = nullptr;
    int searchScope = 0;
    FlatButton* searchScopeButton = nullptr;
    bool showHidden = false;
    QString sortKey = QStringLiteral("name");
    bool ascending = true;
    QList<QUrl> cutURLs() const;
    void setCutURLs(const QList<QUrl>& urls);
    int cutChangeCount() const;
    void setCutChangeCount(int count);

    // --- Pointer hover
    // Buttons that follow pointer hover, held weakly: a button that goes away drops out.
    HoverButtonSet hoverButtons;
    void registerHoverButton(FlatButton* button) override { hoverButtons.insert(button); }
    std::optional<QPoint> lastPointerPoint;
    bool hoverRefreshQueued = false;

    // --- Folder watching
    std::unique_ptr<FolderWatcher> watcher;
    // What `entries` hold in full, as the last refresh listed it: a local folder through a filter
    // text, with or without hidden items, in one order. None while the rows are anything else (a
    // phone, search results, a folder that could not be read).
    struct ListedFolder {
        QUrl folder;
        QString filter;
        bool showHidden = false;
        QString sortKey;
        bool ascending = true;
        bool groupByType = false;
        bool operator==(const ListedFolder&) const = default;
    };
    std::optional<ListedFolder> listedFolder;
    // The watcher's names waiting to be read on the pool, in the order they came, and whether
    // a part is being read. The counts tell a read that comes back whether its names are still
    // news: every listing of the folder covers them; rows taken in on the main thread since may
    // be newer than what it read.
    QSet<QByteArray> namesToRead;
    QList<QByteArray> namesInOrder;
    // Those of them whose last report says they are gone (see FolderChanges::gone), waiting
    // or not: a name queued again follows its latest report.
    QSet<QByteArray> namesGone;
    bool readingNames = false;
    QSet<QByteArray> namesBeingRead;
    quint64 listingsMade = 0;
    quint64 partsRead = 0;  // parts of the names waiting read on the pool so far
    quint64 rowsTakenIn = 0;
    // Names ever queued, and how many of the first of them are settled: taken in, or covered by
    // a listing made since. A command's end waits for the names queued before it, in order.
    quint64 namesQueued = 0;
    quint64 namesSettled = 0;
    QList<std::pair<quint64, std::function<void()>>> endsWaiting;
    void runEndsDue();
    // No part is taken in before this ends: each is followed by a pause as long as it took.
    QDeadlineTimer readPartsPause;
    // While the window's own Permanently Delete runs, its items go one at a time, as fast as the
    // disk lets them (a thousand a second where each waits for its blocks to be discarded), and
    // parts would come with a few names each, every one costing a pass over all the rows: a part
    // smaller than a whole one is read only from `gatherUntil` on, a moment after the last
    // take-in, and holds the names that came meanwhile.
    bool gatheringParts = false;
    QDeadlineTimer gatherUntil;
    bool gatherQueued = false;  // a read waits for `gatherUntil`
    // While rows are taken in, a change of the selection is noted and followed once at the end.
    bool selectionChangesHeld = false;
    bool selectionChangedWhileHeld = false;
    // Why the tab last left a folder that went (the status line's words then): a listing's word,
    // which gives way to the item count as the folder shown changes, unlike a command's message.
    QString folderLeftSaid;
    // Folders (native paths) this window saw leave their path for another, beyond its sight, while
    // its watch still followed them: every tab on one, and Back onto one, says it was moved away,
    // not that it does not exist. A path goes from here once a folder is listed there again.
    QSet<QByteArray> foldersMovedAway;
    // The folder of each tab in the background (by tab id), followed only for whether it still
    // exists: its tab, shown again, tells a folder moved away from one removed.
    std::map<QUuid, std::unique_ptr<FolderWatcher>> backgroundFolderWatches;
    // The listing as the window's settings ask for it now.
    ListedFolder listingWanted() const;

    // --- File operations
    TransferProgressEdge* transferProgress = nullptr;
    std::optional<FileUndo> fileUndo;
    // Running operations that block paste, new items, closing and quitting, each as it began: two
    // overlapping transfers cannot let the window close when the first one ends, and a refusal
    // names what runs.
    std::vector<BusyWork> busyWork;
    bool busy() const { return !busyWork.empty(); }
    void beginBusy(BusyWork work = BusyWork::transfer);
    void endBusy(BusyWork work = BusyWork::transfer);
    // The names of the rows of the items at `paths` that came or went (and of the folders
    // holding them, whose dates changed), where the folder watcher does not say; found on the
    // pool for the folder shown when the command began (a hundred thousand paths take the main
    // thread tens of milliseconds): `paths` gives the paths again when another folder is shown
    // now, or its watch has changed.
    struct RowsChanged {
        QByteArray shown;
        bool watched = false;
        QSet<QByteArray> names;
    };
    RowsChanged rowsChangedSoFar() const;  // the folder shown and its watch, no names yet
    static void findRowsChanged(RowsChanged& rows, const QList<QByteArray>& paths);  // any thread
    QSet<QByteArray> namesChanged(const RowsChanged& rows, const std::function<QList<QByteArray>()>& paths) const;
    // Runs `work` on the pool as a long file operation of the window: busy meanwhile, the
    // progress bar fed from `fraction` four times a second; then the rows of the names `changed`
    // gives are taken in, and `done` runs on the main thread, only while the window exists.
    void runFileWork(BusyWork kind, std::function<void()> work, std::function<double()> fraction,
                     std::function<QSet<QByteArray>(const Explorer&)> changed, std::function<void(Explorer&)> done);

    // --- Derived state
    QUrl current() const;
    QList<Entry> selected() const;
    // The same without copying the entries, for what runs at every change of the selection: a
    // hundred thousand rows are selected at once.
    int selectedCount() const;
    void forEachSelected(const std::function<void(const Entry&)>& visit) const;
    // The selected items by path (two names that differ only in bytes that are not UTF-8 stay
    // apart), and those items selected again once the rows have been replaced.
    KeptSelection keptSelection() const;
    void selectAgain(const KeptSelection& kept);

    // Formats a date as "M/d/yyyy h:mm a" with English AM/PM.
    static QString formatDate(const QDateTime& date);

    // ===== Window core: construction and chrome =====
    void buildUI();
    void minimizeWindow();
    void zoomWindow();
    void closeWindow();
    void focusAddress();
    void pathClicked();
    void updateActionState();
    void updatePointer(std::optional<QPoint> point);
    void scheduleHoverRefresh();

    // ===== Window core: navigation, listing, watching =====
    void navigate(const QUrl& url, bool history);
    // The file list's scroll position. The tab whose list is shown keeps it for its history
    // entry when it leaves it; a position is shown again (none: the top) when the list comes
    // back to that entry.
    QUuid listedTab;
    ListPosition listPosition() const;
    void rememberListPosition();
    void showListPosition(const std::optional<ListPosition>& position);
    // Keeps the folder as the one a new window opens on. The file is written off the main
    // thread; finishRememberingLastFolder() waits until the last folder given has reached it.
    static void rememberLastFolder(const QUrl& folder);
    static void finishRememberingLastFolder();
    void refresh();
    // Brings the rows in line with what changed on disk in the folder shown, for a command that
    // has just changed it: the names the folder watcher saw and `names` (names in that folder
    // the caller changed) are examined again, one stat each, and their rows come, go or change
    // in their sorted places; every other row stays as it is, selected or not. Lists the whole
    // folder (refresh) only when it cannot know what changed. A burst of more names than a part
    // is read on the pool and taken in a part at a time (as the watcher's reports are), so its
    // rows come in moments after the command ends.
    void takeInChanges(const QSet<QByteArray>& names = {});
    // A command's end: takes in the same names, but reads every one on the pool, a part at a
    // time, and runs `end` once the rows of all the names queued by now are in (at once when
    // none is waiting). Read on the main thread, a part held a busy machine's window for 70 ms.
    void takeInChangesThen(const QSet<QByteArray>& names, std::function<void()> end);
    // The same for a report of the watcher, without holding the main thread for the stats: the
    // names are read on the pool, a part at a time, each part's rows taken in once it is read.
    void takeInReport();
    // Whether the watcher's `changes` and the caller's `names` (united into `changes`) can be
    // taken in name by name; if not, the folder is listed again or followed, as they ask.
    bool namesCanBeTakenIn(FolderChanges& changes, const QSet<QByteArray>& names = {});
    // Whether the rows are the folder's own listing as the window's settings ask for it now, so
    // that items read again can be taken into them.
    bool listingTakesInNames() const;
    // The oldest part of the names waiting, taken from the queue: a few hundred to look up, with
    // every name gone among and before them. `gone`, when given, gets those of them whose last
    // report says they are gone.
    QList<QByteArray> takeWaitingNames(QSet<QByteArray>* gone = nullptr);
    // Starts reading the next part of the names waiting, unless a read is under way.
    void readNamesOnThePool();
    // A part of the watcher's names read on the pool, with what the window was when it began.
    struct ReadPart {
        QList<QByteArray> names;
        QSet<QByteArray> gone;  // of `names`, read without asking the file system
        ListedFolder wanted;
        quint64 listing = 0;
        quint64 taken = 0;
        ReadyItems items;
        bool turnWaited = false;
        quint64 upTo = 0;  // the queue's count once its names were taken from it
    };
    // Queues the names changed to be read on the pool, after those waiting, and starts reading.
    void readOnThePool(const FolderChanges& changes);
    // Takes a part read into the rows, unless they have been made anew since, and reads the next.
    void takeInReadPart(const std::shared_ptr<ReadPart>& part);
    // Rows of some items read again taken into the listing shown.
    // `sayCount` false keeps a command's message in the status line over the item count.
    void takeInItems(ReadyItems items, bool sayCount = true);
    SortOptions sortOptions() const { return {sortKey, ascending, groupByType}; }
    void drawRowsAtNextTurn();
    // The last row the details view shows whole or in part, -1 when the rows end above its
    // bottom or another view shows them.
    qsizetype lastRowInSight() const;
    // Starts watching the folder shown, unless the watch already follows that very folder.
    void watchDirectory();
    // The shown folder's watch lost it (moved, deleted, unmounted): the tab shows it again at its
    // path, follows it to its new path, or shows the nearest folder above that exists and says
    // why. A path with nothing there is looked at again a moment later first (`settled` false),
    // since a folder replaced is often made anew at once.
    void followShownFolder(bool settled = false);
    // A read of the shown folder by its path found nothing: the tab follows its folder, known by
    // identity, to where a rename (of it or of a folder above) put it, and answers true; a folder
    // that went is left a moment later for the nearest folder above, as the watch would.
    bool findShownFolderAgain();
    void followShownFolderTo(const FolderWhereabouts& where);
    // Keeps a watch of the folder of every tab but the active one, and drops the others.
    void watchBackgroundFolders();
    // The tab just made active leaves the background: when its folder has left its path while
    // still existing, it was moved away.
    void takeBackgroundFolderWatch(const TabState& tab);
    // The shown folder's identity: the one last listed, else the one watched.
    quint64 shownFolderDevice() const;
    quint64 shownFolderInode() const;
    // The first row in sight in the details list and where it stands, so that rows coming or
    // going above it leave it where the user sees it. None at the list's top, or in other views.
    struct ShownRow {
        QUrl url;
        int top = 0;
        qsizetype row = 0;  // where it stands: looked at first, the rows searched when it is not there
    };
    std::optional<ShownRow> firstShownRow() const;
    void keepShownRow(const std::optional<ShownRow>& shown);
    void sortEntries();
    void updateSelectionStatus();

    // ===== Command enabling and pointer hover =====
    // The builder of every window button: flat, tinted, registered for hover.
    FlatButton* makeButton(const QString& title, const QString& symbolName, std::function<void()> action,
                                int width, const QString& toolTip);

    // ===== Seams filled by their own subsystems =====
    void setupPlaces();
    void watchAndroid();
    // The phone's own name became known or was forgotten: the pane, the tabs and a phone tab's
    // path and title say it.
    void showPhoneName();
    bool canPaste() const;
    bool handle(QKeyEvent* event);
    void sortMenu(QAbstractButton* sender);
    void renameAction();
    void trashAction();
    void showCustomization();
    void pinAction();
    QList<QUrl> pinTargets() const;
    QString pinActionTitle() const;
    QString pinActionTitle(const QList<QUrl>& targets) const;
    // Whether a folder is pinned, asked without waiting for its volume: by its path as it stands,
    // else by its real path (through links) once that has been found in the background, which
    // then brings the command buttons up to date.
    bool pinnedWithoutWaiting(const QUrl& url) const;
    mutable QHash<QUrl, QUrl> pinForms;
    mutable QSet<QUrl> pinFormsAsked;
    void sendToAndroid();
    void saveFromAndroid();
    void showStorageOverview();
    void openSelected();
    void configureColumns();
    void configureIconView(QWidget* surface);
    QWidget* makeViewSizeControl();
    void updatePhoneChrome();

    // ===== Search, address box, history, folder access, menus, details pane, window delegate =====
    // Search box and scopes
    void searchScopeMenu(QAbstractButton* sender);
    QMenu* makeSearchScopeMenu();  // built anew for every press; the caller owns it
    void changeSearchScope(int scope);
    void clearSearch();
    void searchChanged();
    void startScopedSearch();
    // Address box and path bar
    void endAddressEditing();
    // The current folder's path in the address field, unless a path is being typed there.
    void showAddressText();
    void addressGo();
    // History and folder commands
    void visitHistory(int index);
    void back();
    void forward();
    void up();
    void refreshAction();
    void toggleHidden();
    // Folder access errors
    void configureFolderAccess(QWidget* in);
    void showFolderReadError(const Error& error);
    // Toolbar menus
    QMenu* makeViewMenu();  // each built anew for every press; the caller owns it
    QMenu* makeMoreMenu();
    QMenu* makeNewMenu();
    void viewMenu(QAbstractButton* sender);
    void moreMenu(QAbstractButton* sender);
    void newMenu(QAbstractButton* sender);
    void standardRows();
    void toggleCompact();
    // The height the file table gives each row: compact or standard.
    int fileRowHeight() const { return compact ? 23 : 30; }
    void configureDetailsPane();
    void toggleDetails();
    void updateDetails();
    // Fills the details pane with `items`; `reading`: the one item's facts are still being read.
    void showDetails(const QList<Entry>& items, bool reading);
    // Window delegate
    bool windowShouldClose();
    void windowWillClose();
    void windowDidBecomeKey();
    void windowDidResignKey();
    void windowDidResize();
    void editMenuAction(int tag);
    // Rows of `entries` shown again after they changed wholesale (search results, row density).
    void reloadTable();
    // Services of neighbouring subsystems used by the features above (stubs in ExplorerSeams.cpp
    // until their owners land).
    void showError(const QString& title, const QString& message);
    void focusSearch();
    void focusFileList();
    void syncSidebarSelection();
    void syncIconView();
    void setViewMode(int mode, bool focus = true);
    void populateViewMenu(QMenu* menu);
    void togglePreview();
    // The preview pane, made when it is first shown: hidden until then, it is no part of the
    // window's first picture.
    ExplorerPreviewPane* ensurePreviewPane();
    void hidePreviewPane();
    void closePropertiesWindows();
    void cutAction();
    void copyAction();
    void pasteAction();
    void undoAction();
    void copyPathAction();
    void revealAction();
    void helpAction();
    void newFolder();
    void newTextDocument();
    // The phone browser of the active tab takes these over on a phone tab; each answers false
    // ("not a phone tab, carry on") on a local tab (src/phone/ExplorerPhone.cpp).
    AndroidBrowser* activePhone() const;
    bool phoneRefusesMove() const;
    std::optional<QString> phoneAddressText() const;
    bool phoneResolveAddress(const QString& text);
    bool phonePathClicked(int itemIndex);
    bool phoneApplySearch();
    bool phoneBack();
    bool phoneToggleDetails();
    bool phoneSetRowHeight(int height);

    // ===== Previews: the preview panel (Space) shows the selection, the window feeds it =====
    bool acceptsPreviewPanelControl(PreviewPanel* panel) override;
    void beginPreviewPanelControl(PreviewPanel* panel) override;
    void endPreviewPanelControl(PreviewPanel* panel) override;
    int numberOfPreviewItems(PreviewPanel* panel) override;
    std::optional<QUrl> previewPanel(PreviewPanel* panel, int index) override;
    // Space: shows or hides the panel on the selection; Escape closes it while it shows.
    void quickLook();
    bool quickLookVisible() const;
    void dismissQuickLook();

    // ===== File views: view modes, icon size, details columns =====
    void updateViewSizeSlider();
    // A slider position 0 to 9 (clamped): the mode and, at 7 to 9, the extra-large icon size.
    void changeViewSize(int position);
    // The View menu's mode items.
    void chooseViewMode(int mode);
    // The Columns menu, built anew for each use; the caller owns it (or gives it a parent).
    QMenu* columnsMenu(QWidget* parent);
    // Shows or hides the column whose key the menu item carries, and keeps the choice.
    void toggleColumn(QAction* item);
    // Fits each visible details column to its widest text (details view only).
    void autosizeColumns();

    // ===== Settings: folder colours =====
    // The "Folder color…" item of a context menu for these folders, made in `parent`; enabled
    // when the list is not empty.
    QAction* folderColorMenu(const QList<QUrl>& urls, QMenu* parent);
    // The item's action: runs the colour picker on the first folder's colour and colours them all.
    void customFolderColor(QAction* item);

Q_SIGNALS:
    // The window is closing for good; the application's window list lets go of it.
    void windowClosing();

public:
    // ===== Listing, navigation, watching, sorting, file table and selection =====
    // Observers installed at construction; the window's close handling removes them.
    QList<QMetaObject::Connection> scrollObservers;
    QPointer<QObject> pointerMonitor;  // application event filter for pointer events
    QPointer<QObject> monitor;         // the application's key filter, shared by every window
    void installObservers();
    void connectFileTable();
    // The Sort menu: built anew for each press, popped up at the pressed button.
    QMenu* makeSortMenu();
    void sortChoice(int tag);
    void reverseSort();
    void groupChoice(int tag);
    // The file table's sort column or direction changed (header click or the Sort menu).
    void sortDescriptorsDidChange(const QString& key, bool ascendingOrder);
    // The file table's selection changed, by the user or the program.
    void fileSelectionDidChange();
    // Seams of neighbouring subsystems this feature calls (stubs until they land).
    QMenu* contextMenu();
    void cancelPendingRename();
    void scheduleInlineRename();
    void finishInlineRename(bool commit);
    // Says why the name in the open inline editor was refused and leaves the editor open with
    // that name, the focus in it.
    void keepNameEditorOpen(const QString& title, const QString& text);
    void clearFileDropHighlight();
    void handleEditingPointer(QEvent* event);
    bool handleViewSizeWheel(QEvent* event);
    void openAndroid();
    QString columnText(const Entry& entry, const QString& key) const;

    // ===== Application shell and file-operation machinery =====
    // Where the keyboard focus is, the four focus regions and the items a file command acts on.
    bool focusIsInside(const QWidget* view) const;
    QList<Entry> commandSelection() const;
    // The same items' URLs, for the commands that need no more of them.
    QList<QUrl> commandURLs() const;
    // The same items with the identities their rows showed, for the commands that act on them;
    // those whose row knew none are looked up now, when the command starts, before it asks
    // anything. An item with none still has nothing under its name.
    QList<ChosenItem> commandItems() const;
    // The same, as rows to be made into items on the pool.
    ChosenRows commandRows() const;
    std::optional<QUrl> commandPlace() const;
    bool fileListFocused() const;
    void cycleFocus(bool backward);
    // Requests of other programs: selects the requested items in the folder just listed, shows
    // the first of them and focuses the file list.
    void applyExternalSelection(const QList<QUrl>& urls);
    // Opening items.
    void openNewTabSelected();
    void showPackageContents();
    // Properties of the command selection, or of the current folder when nothing is selected.
    void propertiesAction();
    QList<QUrl> propertiesTargets() const;
    // The single undo step.
    // The one error alert of the file commands, and pointing at an item of the listing.
    void selectURL(const QUrl& url);
    // Neighbouring features this group calls; each is defined by its own feature.

    // ===== File operations: clipboard, transfers, new items, inline rename, Trash =====
    // Copy and Cut of the command items; `cut` marks them to move at the next paste.
    void setClipboard(bool cut);
    // Copies or moves local items into `target` (the folder shown when none), in the background.
    // With `noted`, each item is the one noted for it, and another item given its name is left.
    void transfer(const QList<QUrl>& urls, bool moving, const std::optional<QUrl>& target = std::nullopt,
                  const NotedItems& noted = {});
    // The transfer's work once its items were looked at and named (see transfer).
    void startTransfer(QList<TransferJob> jobs, bool moving);
    // The name prompt, its whole text selected: the accepted name, or none when cancelled. A name
    // Linux refuses is said why and asked for again, the prompt holding what was typed.
    std::optional<QString> askName(const QString& title, const QString& initial);
    void beginInlineRename();
    void commitInlineRename();
    // Where the name editor of a file-list row goes: a host widget and a frame in it.
    std::optional<std::pair<QWidget*, QRect>> renamePlacement(int row, bool scroll = false);
    // Removes the command items for good after one plain question; the undo slot empties.
    void permanentlyDeleteAction();
    // Packs the command items into a zip archive beside them.
    void compressAction();
    // Aliases (links) of local items in `folder` (the folder shown when none), in the background.
    void createAliases(const QList<QUrl>& urls, const std::optional<QUrl>& folder = std::nullopt);
    // Drops on the file list: the operation a drop would perform (highlighting its target), and
    // the drop itself. The event's position is in the list view that took it: the table's
    // viewport in the details view, the icon canvas otherwise.
    std::optional<FileDropPlan> fileDropPlan(const QDropEvent* event) const;
    std::optional<QUrl> phoneDropFolder(const QDropEvent* event) const;
    bool canDrop(const QDropEvent* event) const;
    Qt::DropAction dropOperation(QDropEvent* event);
    bool performDrop(QDropEvent* event);
    // Downloads phone items dropped on the list into `folder`; whether it started.
    bool downloadDroppedPhoneItems(const QList<PhoneItem>& items, const QUrl& folder);
    // The "Open with" item of the context menu for `entries`, made in `parent`: disabled without a
    // submenu unless every entry is a file; else a submenu of the applications that open them all.
    QAction* openWithMenu(const QList<Entry>& entries, QMenu* parent);
    // Opens the files in the application in one launch; an alert says why when it cannot.
    void openFiles(const QList<QUrl>& files, const Workspace::Application& application);
    // Lets the user pick any application for the files, once, leaving the defaults unchanged.
    void chooseOpenWithApplication(const QList<QUrl>& files);

    // ===== Keyboard: shortcut dispatcher, shortcut guide, keyboard focus row and pane switches =====
    // `handle` (above) hands every key press of the window to the dispatcher; true when it used it.
    bool handleExplorerShortcut(QKeyEvent* event);
    // What the dispatcher would do with the key now, without doing it.
    ShortcutAction shortcutFor(const QKeyEvent& event) const;
    ShortcutState shortcutState() const;
    void performShortcut(const ShortcutAction& action);
    void showShortcutGuide();
    void moveKeyboardFocus(int offset, bool extending = false);
    void toggleKeyboardFocusSelection();
    void selectBoundary(bool last, bool extending);
    void showKeyboardContextMenu();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<int> keyboardFocusRowValue;
    // The window's last frame, and whether the next is held back (see event()).
    QElapsedTimer lastFrame;
    bool frameHeld = false;
};
