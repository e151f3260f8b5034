#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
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
    void applyViewMode(bool focus = false);

    // ===== Table and selection
    QList<PhoneItem> selectedItems() const;
    bool canCopyFiles() const;
    bool canPasteFiles() const;
    void tableViewSelectionDidChange();
    // The folders above an item: its search parents when it is a hit, else `history`.
    QList<PhoneItem> parentsOf(const PhoneItem& item) const;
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

    // ===== The phone file commands: opening, the context menu and clipboard, rename, new
    // folder, delete, send and copy to the computer, open with, compress, transfers, cut, move
    // and drops. Hooks the table, the icon view and the window already call; they do nothing
    // until those commands are built.
    QMenu* contextMenu();
    void openSelection();
    void selectAllItems();
    void copyPaths();
    void showProperties();
    void copyFiles();
    void pasteFiles();
    // The file URLs on the general clipboard.
    QList<QUrl> clipboardFiles() const;
    void renameSelection();
    void createFolder();
    void deleteSelection();
    void sendFiles();
    void saveFiles();
    void cutFiles();
    void openPhoneFile(const PhoneItem& item);
    // A local copy of a phone file for playback and the preview; the completion may never run.
    void prepareMedia(const Entry& entry, std::function<void(std::optional<QUrl>)> completion);
    Qt::DropAction dropOperation(QDropEvent* event);
    bool performPhoneDrop(QDropEvent* event);
    // The table as a drag source and a drop target: the drag data of a row, and a drop on it
    // (`row` -1: below the rows).
    std::optional<PhoneDragPromise> pasteboardWriterForRow(int row);
    Qt::DropAction validateTableDrop(QDropEvent* event, int row);
    bool acceptTableDrop(QDropEvent* event, int row);

private:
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
};

// How long a window waits after the answer to its phone presence check before it asks again
// (8 s). Tests shorten it.
namespace PhonePresence {
int intervalMilliseconds();
void setIntervalMilliseconds(int milliseconds);
}  // namespace PhonePresence
