#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "explorer/Entry.h"
#include "phone/PhoneDragPromise.h"
#include "phone/PhoneRecords.h"
#include "phone/PhoneSearch.h"

class AudioPlayButton;
class Explorer;
class ExplorerIconView;
class ExplorerPreviewPane;
class PhoneTable;
class QAbstractScrollArea;
class QAction;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;

// The phone browser of one phone tab: it lists the phone's storages or one phone folder in its
// own table or icon view, shows its own details and preview panes, and writes its state into
// the window's controls while its tab is shown. The window makes it the first time the tab
// shows a phone address and keeps it, keyed by the tab's id, for the window's life; every
// closure that can outlive a call holds the browser (and the window) weakly.
class AndroidBrowser : public QWidget {
    Q_OBJECT
public:
    AndroidBrowser();
    ~AndroidBrowser() override;

    // ===== State
    PhoneTable* table = nullptr;
    // The browser's status message; it is in no view: the window's status line shows its text.
    QLabel* status = nullptr;
    ExplorerIconView* icons = nullptr;
    // The table scrolls itself; this is it, as the scroll view of the list.
    QAbstractScrollArea* fileScroll = nullptr;
    // Set while the browser copies a selection between the table and the icon view.
    bool syncingSelection = false;
    QPointer<QLineEdit> renameField;
    QUuid previewToken = QUuid::createUuid();
    // Files asked for their metadata since the last listing.
    QSet<quint32> metadataRequested;
    std::unique_ptr<PhoneSearch> phoneSearch;
    // The last listing as the phone gave it, hidden names included, folders first by name.
    QList<PhoneItem> baseItems;
    // For each search hit, under PhoneSearch::key, the folders from its storage down to its own.
    PhoneSearch::Parents resultParents;
    bool searching = false;
    QCache<QUrl, QImage> thumbnailCache;
    QSet<QUrl> thumbnailFailures;
    bool thumbnailLoading = false;
    QHash<QUrl, QUrl> mediaCopies;
    // This browser's folder of thumbnails, made when first needed.
    QUrl thumbnailFolder;
    ExplorerPreviewPane* phonePreview = nullptr;
    QLabel* phoneDetails = nullptr;
    QWidget* phoneDetailsHost = nullptr;
    // The rows shown, in display order: row N of the table and tile N of the icon view.
    QList<PhoneItem> items;
    // The folders from the storage down to the folder shown; empty at the phone's root.
    QList<PhoneItem> history;
    bool busy = false;
    QPointer<Explorer> owner;
    std::optional<PhoneItem> renaming;
    std::optional<QString> pendingNewFolder;
    std::function<void()> copyCompletion;

    // ===== Construction and the window
    // Makes `explorer` the owner; the first time, the table takes copies of its details columns.
    void configureLikeExplorer(Explorer* explorer);

    // ===== Listing and folder navigation
    void reload();
    // Shows `baseItems`, less the hidden names while the window hides them, in the window's order.
    void showListing();
    int numberOfRows() const { return int(items.size()); }
    void openItem(const PhoneItem& item);
    // The table's double-click: opens the row under it.
    void openFolder();
    // Up: the parent of the folder shown.
    void back();

    // ===== Chrome: the window's controls while this browser is shown
    void lock(const QString& message);
    void unlock(const QString& message);
    void updateChrome();

    // ===== Search and view mode
    void applySearch();
    // A running search never keeps the browser from moving on: it stops, and frees the browser.
    void stopSearch();
    void applyViewMode(bool focus = false);

    // ===== Table and selection
    QList<PhoneItem> selectedItems() const;
    bool canCopyFiles() const;
    bool canPasteFiles() const;
    void tableViewSelectionDidChange();
    // The folders above an item: its search parents when it is a hit, else `history`.
    QList<PhoneItem> parentsOf(const PhoneItem& item) const;
    // Its parents and the item itself: its path from the storage down.
    QList<PhoneItem> pathTo(const PhoneItem& item) const;
    // The play button of a media row was pressed.
    void playRow(const QUrl& url, const QPointer<AudioPlayButton>& button);

    // ===== Sorting
    void sortItems();
    void resort();
    // A header click chose a key and direction.
    void sortDescriptorsDidChange(const QString& key, bool ascendingOrder);

    // ===== Details and preview panes
    void updatePhonePreview();

    // ===== Thumbnails and metadata
    std::optional<QImage> thumbnail(const Entry& entry);
    void finishThumbnail(const std::optional<QImage>& image, const Entry& entry);
    void requestMetadata(const PhoneItem& item);
    // The row of `items` whose phone entry has this address.
    std::optional<int> rowOfEntry(const QUrl& url) const;

    // ===== Addresses, tabs and pins
    QUrl folderURL(const PhoneItem& item) const;
    void go(const QList<PhoneItem>& folders);
    void resolveAddress(const QString& text);
    void openNewTab();
    void pinSelection();

    // ===== Opening phone files and media copies
    // Downloads a phone file into a folder of its own and hands the copy to the desktop.
    void openPhoneFile(const PhoneItem& item);
    // A local copy of a phone file for playback, the preview and open with: at once when one is
    // still on disk, else after a download. None when no copy can be made (what went wrong is
    // in the status line); never called when the browser is gone before the phone answers.
    void prepareMedia(const Entry& entry, std::function<void(std::optional<QUrl>)> completion);

    // ===== Context menu, clipboard and information commands
    // A new menu for the selection and state of this moment; the caller owns it.
    QMenu* contextMenu();
    void openSelection();
    void selectAllItems();
    void copyPaths();
    void showProperties();
    void copyFiles();
    // Downloads into a local folder, then runs the copy command's pending clipboard step.
    void download(const QList<PhoneItem>& items, const QUrl& folder);
    void pasteFiles();
    // The file URLs on the general clipboard.
    QList<QUrl> clipboardFiles() const;
    void upload(const QList<QUrl>& urls, const PhoneItem& folder);

    // ===== Rename, new folder and delete
    // Opens the name field over the one selected item.
    void renameSelection();
    // The name field's editing ended other than by Escape: the name is checked and sent.
    void renameDidEnd();
    // Escape in the name field: the edit goes, nothing is sent.
    void cancelRename();
    // Where a row's name field goes: the widget that holds it and its frame there.
    std::optional<std::pair<QWidget*, QRect>> namePlacement(int row) const;
    // One change request, with `message` while it runs; the folder is read again when it worked.
    void mutate(const QStringList& args, const QString& message);
    void createFolder();
    void deleteSelection();
    void deleteNext(const QList<PhoneItem>& remaining);

    // ===== Sending to the phone and copying to the computer
    void sendFiles();
    void saveFiles();

    // ===== Open with
    // The "Open with" item with its submenu of applications for the selected file.
    QAction* phoneOpenWithMenu(QMenu* parent);
    // The item's application (the URL of its desktop entry, in its data) opens the selection.
    void selectedOpenWith(const QAction* item);
    void chooseOpenWith();
    // `application` is the URL of a desktop entry file.
    void openWith(const PhoneItem& item, const QUrl& application);

    // ===== Compress
    void compressPhone();

    // ===== Transfers with the window's progress bar and busy flag
    void runDownload(const QList<PhoneItem>& items, const QUrl& folder,
                     std::function<void(const std::optional<QString>&)> done);
    void runUpload(const QList<QUrl>& urls, const PhoneItem& folder);
    // A drag's download, which runs from the drag's start beside whatever the browser does: the
    // window's bar shows it throughout; once another program has taken the drop, the browser
    // and its window wait for the rest and then show the outcome.
    PhoneDragData::Report dragDownloadReport();

    // ===== Cut, move and drops
    void cutFiles();
    // Moves items on the phone into `target`, whose folders from the storage down are `parents`.
    void moveItems(const QList<PhoneItem>& moving, const PhoneItem& target, const QList<PhoneItem>& parents);
    struct DropTarget {
        PhoneItem folder;
        QList<PhoneItem> parents;  // from the storage down to the folder, itself included
    };
    // The event's position is in the view that took it: the table's viewport in the details
    // mode, the icon canvas otherwise.
    std::optional<DropTarget> dropTarget(const QDropEvent* event) const;
    Qt::DropAction dropOperation(QDropEvent* event);
    bool performPhoneDrop(QDropEvent* event);
    // The table as a drag source and a drop target: the drag data of a row, and a drop on it
    // (`row` -1: below the rows).
    std::optional<PhoneDragPromise> pasteboardWriterForRow(int row);
    // The data of a drag of these rows (the table's and the icon view's), none when no row may
    // be dragged. Another program that takes the drop gets local copies, downloaded with this
    // browser's progress and messages.
    QMimeData* dragData(const QList<int>& rows);
    Qt::DropAction validateTableDrop(QDropEvent* event, int row);
    bool acceptTableDrop(QDropEvent* event, int row);

private:
    // Whether the browser's view lies in a window, where its dialogs can be shown.
    bool inWindow() const { return window() != this; }
    // The table's scrolling, observed so the window's hover follows the rows.
    QList<QMetaObject::Connection> hoverScrollObservers;
    // The icon view's rows and the items they were made from.
    QList<Entry> shownEntries;
    QList<PhoneItem> shownEntriesFor;
    // Work for the reply of a thumbnail request.
    void thumbReplied(const PhoneReply& reply, const QUrl& target, const Entry& entry, bool image,
                      const PhoneItem& item);
    // One step of a typed address's walk: the folders found so far and the names still to find.
    void resolveStep(const QList<PhoneItem>& reached, QStringList names);
    // Downloads a phone file into a new work folder named by `prefix`, first as ".downloading",
    // then under its own name: the copy, or none once the failure is in the status line. `done`
    // does not run when the browser is gone by the phone's answer.
    void fetchCopy(const PhoneItem& item, const QString& prefix, const QString& message,
                   std::function<void(std::optional<QUrl>)> done);
};

// How long a window waits after the answer to its phone presence check before it asks again
// (8 s). Tests shorten it.
namespace PhonePresence {
int intervalMilliseconds();
void setIntervalMilliseconds(int milliseconds);
}  // namespace PhonePresence
