#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "explorer/Entry.h"
#include "explorer/TabState.h"
#include "platform/Error.h"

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
class ExplorerSearch;
class FolderWatcher;
class FlatButton;

// A place row of the navigation pane: title, location and symbol name ("#section" marks a heading).
struct Place {
    QString title;
    QUrl url;
    QString symbol;
};

// The reversal of the last file operation of a window; an error text when it fails.
using FileUndo = std::function<std::optional<QString>()>;

// One main window. Its state is declared here once; each subsystem defines the methods of its
// feature in its own folder (listing in explorer/, transfers in fileops/, tabs in chrome/...).
class Explorer : public QWidget {
    Q_OBJECT
public:
    explicit Explorer(const std::optional<QUrl>& initialURL = std::nullopt);
    ~Explorer() override;

    // --- Window geometry remembered by snap layouts
    std::optional<QRect> snapRestoreFrame;
    std::optional<QRect> lastSnapFrame;

    // --- Inline rename
    bool pendingRenameRefresh = false;
    QPointer<QLineEdit> renameEditor;
    std::optional<QUrl> renameURL;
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
    QAbstractButton* clearSearchButton = nullptr;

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
    QAbstractButton* tabBackButton = nullptr;
    QAbstractButton* tabForwardButton = nullptr;
    double tabDocumentWidth = 0;
    QList<ExplorerTabView*> orderedTabViews() const;
    bool animateTabs() const;

    // --- Status bar and banners
    QLabel* status = nullptr;
    QLabel* countLabel = nullptr;
    QLabel* emptyLabel = nullptr;
    QWidget* folderAccessPanel = nullptr;
    QLabel* folderAccessTitle = nullptr;
    QLabel* folderAccessMessage = nullptr;
    std::optional<QUrl> blockedFolder;

    // --- Navigation row and command bar
    QAbstractButton* backButton = nullptr;
    QAbstractButton* forwardButton = nullptr;
    QAbstractButton* upButton = nullptr;
    QAbstractButton* hiddenButton = nullptr;
    std::unique_ptr<PinnedStore> pins;
    QMetaObject::Connection pinObserver;
    bool syncingSidebar = false;
    QMap<QString, QAbstractButton*> actionButtons;
    std::optional<QUrl> sidebarContextURL;

    // --- Details and preview panes
    SmoothExplorerScrollView* detailsScroll = nullptr;
    DetailsStack* detailsPane = nullptr;
    QLabel* detailsTitle = nullptr;
    QLabel* detailsPath = nullptr;
    QLabel* detailsMeta = nullptr;
    QLabel* detailsImage = nullptr;
    bool detailsVisible = false;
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
    QSet<QString> expandedSidebarPaths;
    QList<int> sidebarDepths;
    QList<std::optional<int>> sidebarParents;

    // --- Phone
    QAbstractButton* phoneSendButton = nullptr;
    QAbstractButton* phoneSaveButton = nullptr;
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
    QAbstractButton* searchScopeButton = nullptr;
    bool showHidden = false;
    QString sortKey = QStringLiteral("name");
    bool ascending = true;
    QList<QUrl> cutURLs() const;
    void setCutURLs(const QList<QUrl>& urls);
    int cutChangeCount() const;
    void setCutChangeCount(int count);

    // --- Pointer hover
    QSet<QPointer<FlatButton>> hoverButtons;
    std::optional<QPoint> lastPointerPoint;
    bool hoverRefreshQueued = false;

    // --- Folder watching
    std::unique_ptr<FolderWatcher> watcher;

    // --- File operations
    TransferProgressEdge* transferProgress = nullptr;
    std::optional<FileUndo> fileUndo;
    // Running operations that block paste, new items, closing and quitting. A count, so two
    // overlapping transfers cannot let the window close when the first one ends.
    int busyCount = 0;
    bool busy() const { return busyCount > 0; }
    void beginBusy();
    void endBusy();

    // --- Derived state
    QUrl current() const;
    QList<Entry> selected() const;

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
    void refresh();
    void watchDirectory();
    void sortEntries();
    void updateSelectionStatus();

    // ===== Seams filled by their own subsystems =====
    void setupPlaces();
    void rebuildTabs();
    void watchAndroid();
    bool canPaste() const;
    bool handle(QKeyEvent* event);

    // ===== Application shell and file-operation machinery =====
    // Where the keyboard focus is, the four focus regions and the items a file command acts on.
    bool focusIsInside(const QWidget* view) const;
    QList<Entry> commandSelection() const;
    bool fileListFocused() const;
    void focusFileList();
    void focusSearch();
    void cycleFocus(bool backward);
    // Opening items.
    void openSelected();
    void openNewTabSelected();
    void showPackageContents();
    void revealAction();
    // Properties of the command selection, or of the current folder when nothing is selected.
    void propertiesAction();
    QList<QUrl> propertiesTargets() const;
    // The single undo step.
    void undoAction();
    // The one error alert of the file commands, and pointing at an item of the listing.
    void showError(const QString& title, const QString& message);
    void selectURL(const QUrl& url);
    // Neighbouring features this group calls; each is defined by its own feature.
    bool windowShouldClose();
    void windowWillClose();
    void closeEvent(QCloseEvent* event) override;
    void endAddressEditing();
    void newTab();

private:
    std::optional<int> keyboardFocusRowValue;
};
