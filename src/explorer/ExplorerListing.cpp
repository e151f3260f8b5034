// Listing the active tab's folder into the file list, watching it, and the selection's status.
#include "explorer/Explorer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "explorer/ByteCount.h"
#include "explorer/CountText.h"
#include "explorer/FileTable.h"
#include "explorer/FolderListing.h"
#include "explorer/FolderName.h"
#include "explorer/KeptSelection.h"
#include "explorer/PathBar.h"
#include "explorer/SortOrder.h"
#include "explorer/TableSelection.h"
#include "explorer/ExplorerSearch.h"
#include "media/InlinePlayControls.h"
#include "panels/ExplorerPreviewPane.h"
#include "panels/PreviewPanel.h"
#include "phone/PhoneName.h"
#include "views/ExplorerIconView.h"
#include "chrome/SmoothScrolling.h"
#include "platform/Dispatch.h"
#include "platform/FileSystem.h"
#include "platform/FolderWatcher.h"
#include "platform/NativePath.h"

namespace {

bool isPhone(const QUrl& url) { return url.scheme() == QLatin1String("android"); }

void setVisibleIf(QWidget* widget, bool visible) {
    if (widget) widget->setVisible(visible);
}

void enableIf(QAbstractButton* button, bool enabled) {
    if (button) button->setEnabled(enabled);
}

// Rows given lowest first, as runs of neighbours: each run's first row and its length.
QList<std::pair<qsizetype, qsizetype>> runsOf(const QList<qsizetype>& rows) {
    QList<std::pair<qsizetype, qsizetype>> runs;
    for (const qsizetype row : rows) {
        if (!runs.isEmpty() && runs.last().first + runs.last().second == row) ++runs.last().second;
        else runs.append({row, 1});
    }
    return runs;
}

// The row in sight once the rows `going` (lowest first) have gone and `coming` have been
// inserted before the rows `places` gives: where it now stands, or none when it went for good.
std::optional<Explorer::ShownRow> shownRowAfter(std::optional<Explorer::ShownRow> shown, const QList<qsizetype>& going,
                                                const QList<Entry>& coming, const QList<qsizetype>& places) {
    if (!shown) return shown;
    const auto goneAbove = std::lower_bound(going.cbegin(), going.cend(), shown->row);
    if (goneAbove != going.cend() && *goneAbove == shown->row) {
        // Its item changed, or went: a changed row comes back among the rows inserted.
        for (qsizetype i = 0; i < coming.size(); ++i)
            if (coming[i].url == shown->url) {
                shown->row = places[i] + i;
                return shown;
            }
        return std::nullopt;
    }
    const qsizetype staying = shown->row - (goneAbove - going.cbegin());
    shown->row = staying + (std::upper_bound(places.cbegin(), places.cend(), staying) - places.cbegin());
    return shown;
}

// Beyond this many separate places where rows come or go, the table is told to start again
// (keeping the selection by path, as a listing does): every place moves the rows after it.
constexpr qsizetype mostPlaces = 32;

// The most names of a folder a take-in examines at once: each costs a stat and a row, and a
// folder filled by the thousand (a put back of a hundred thousand items) would otherwise hold
// the main thread for as long as its whole burst takes. Each take-in also passes over every
// row, so parts much smaller would cost more than they save.
constexpr qsizetype mostNamesAtOnce = 512;

// While parts are gathered, how long after a take-in a part smaller than a whole one is read, in
// milliseconds: the rows still change four times a second.
constexpr qint64 gatheringPause = 250;

}  // namespace

void Explorer::connectFileTable() {
    QPointer<Explorer> weak(this);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [weak] {
        if (weak) weak->fileSelectionDidChange();
    });
    connect(table, &QAbstractItemView::doubleClicked, this, [weak](const QModelIndex&) {
        if (weak) weak->openSelected();
    });
    connect(table, &FileTable::sortRequested, this, [weak](const QString& key, bool ascendingOrder) {
        if (weak) weak->sortDescriptorsDidChange(key, ascendingOrder);
    });
}

Explorer::ListedFolder Explorer::listingWanted() const {
    return {current(), search->text(), showHidden, sortKey, ascending, groupByType};
}

void Explorer::refresh() {
    listedFolder.reset();
    // What the watcher told until now is in the listing about to be made.
    ++listingsMade;
    namesToRead.clear();
    namesInOrder.clear();
    namesGone.clear();
    namesBeingRead.clear();
    // A command waiting for its names ends now; its rows come with the listing.
    namesSettled = namesQueued;
    if (!endsWaiting.isEmpty()) QTimer::singleShot(0, this, [this] { runEndsDue(); });
    const bool phone = isPhone(current());
    setVisibleIf(phoneSendButton, phone);
    setVisibleIf(phoneSaveButton, phone);
    setVisibleIf(phoneHost, phone);
    search->setEnabled(true);
    // Every redisplay ends a running search: results of the folder left behind, or of text since
    // cleared, must never land on this listing.
    searchEngine->cancel();

    if (phone) {
        entries.clear();
        table->reloadData();
        updateActionState();
        setVisibleIf(fileListScroll, false);
        setVisibleIf(iconView, false);
        setVisibleIf(emptyLabel, false);
        // The phone browser shows its own details and preview; the window's stay hidden here.
        setVisibleIf(detailsScroll, false);
        setVisibleIf(previewPane, false);
        address->hide();
        pathBar->show();
        pathBar->setURL(current());
        search->setPlaceholderText(QStringLiteral("Search phone"));
        setVisibleIf(clearSearchButton, !search->text().isEmpty());
        setWindowTitle(PhoneName::shown() + QStringLiteral(" \u2014 Tarnwell"));
        if (status) status->setText(PhoneName::shown());
        const TabState& tab = tabs[active];
        enableIf(backButton, tab.index > 0);
        enableIf(forwardButton, tab.index < tab.history.size() - 1);
        enableIf(upButton, true);
        openAndroid();
        return;
    }

    setVisibleIf(fileListScroll, viewMode == 6);
    // The panes the user has on come back after a phone tab hid them.
    setVisibleIf(detailsScroll, detailsVisible);
    setVisibleIf(previewVisible ? ensurePreviewPane() : previewPane, previewVisible);
    setVisibleIf(iconView, viewMode != 6);
    cancelPendingRename();
    finishInlineRename(false);
    clearFileDropHighlight();
    setKeyboardFocusRow(std::nullopt);

    KeptSelection kept = keptSelection();
    // The icon view goes back to its top for a list of other items; listed again, the folder
    // stays where it stands (a folder opened anew is put at its top by navigation).
    const QPointF iconOffset = iconView->scrollView->contentOffset();

    blockedFolder.reset();
    setVisibleIf(folderAccessPanel, false);
    table->header()->show();

    const QString filter = search->text();
    if (searchScope != 0 && !filter.isEmpty()) {
        startScopedSearch();
        scheduleHoverRefresh();
        return;
    }

    // The watch begins before the read, so an item made meanwhile is either in the listing or
    // reported after it; what the watcher saw until now is in the listing about to be read.
    watchDirectory();
    if (watcher) (void)watcher->takeChanges();
    std::optional<FolderListing> made = takePreparedListing(current(), showHidden, filter);
    FolderListing listing = made ? std::move(*made) : readFolder(current(), showHidden, filter);
    if (listing.error) {
        // Nothing at the path may be the folder renamed, or one above it: it is looked for by
        // identity before the window says it is gone.
        const int code = listing.error->code;
        if ((code == ENOENT || code == ENOTDIR) && findShownFolderAgain()) return;
        entries.clear();
        table->reloadData();
        showFolderReadError(*listing.error);
    } else {
        tabs[active].device = listing.device;
        tabs[active].inode = listing.inode;
        foldersMovedAway.remove(nativePath(current()));
        // The rows shown until now are let go on the pool: freeing a large folder's rows takes a
        // while, and nothing on screen needs them any more.
        Dispatch::onPool([gone = std::exchange(entries, std::move(listing.entries))] {});
        sortEntries();
        table->reloadData();
        selectAgain(kept);
        // The kept items hold the last references to the rows let go above.
        Dispatch::onPool([gone = std::move(kept)] {});
        if (emptyLabel) {
            emptyLabel->setText(filter.isEmpty() ? QStringLiteral("This folder is empty")
                                                 : QStringLiteral("No matching items in this folder"));
            emptyLabel->setVisible(entries.isEmpty());
        }
        if (status) {
            QString said = itemCount(entries.size());
            // Rows that show no sizes or dates say why.
            if (listing.factsError) said += QStringLiteral(" \u00B7 ") + listing.factsError->message;
            status->setText(said);
        }
        listedFolder = listingWanted();
    }

    setVisibleIf(clearSearchButton, !filter.isEmpty());
    showAddressText();
    pathBar->setURL(current());
    pathBar->update();
    search->setPlaceholderText(QStringLiteral("Search ") + folderName(current()));
    setWindowTitle(folderName(current()) + QStringLiteral(" \u2014 Tarnwell"));
    const TabState& tab = tabs[active];
    enableIf(backButton, tab.index > 0);
    enableIf(forwardButton, tab.index < tab.history.size() - 1);
    enableIf(upButton, current().path() != QLatin1String("/"));
    syncSidebarSelection();
    updateSelectionStatus();
    syncIconView();
    if (viewMode != 6) iconView->scrollView->scrollContentTo(iconOffset);
    scheduleHoverRefresh();
}

void Explorer::watchDirectory() {
    // A new watch in place of one that still follows this folder would miss what happens between.
    if (watcher && current().isLocalFile() && watcher->watches(nativePath(current()))) return;
    // Nor is a watch whose folder has left a path that names no folder now given up for one that
    // could watch nothing: it still tells whether its folder went or was moved away.
    if (watcher && current().isLocalFile() && watcher->isWatching() && watcher->watchedPath() == nativePath(current()) &&
        !fm.isDirectory(current()))
        return;
    watcher.reset();
    if (!current().isLocalFile()) return;
    QPointer<Explorer> weak(this);
    watcher = std::make_unique<FolderWatcher>(current(), [weak] {
        if (!weak) return;
        // An open name editor would be closed by the refresh; refresh when the rename ends.
        if (weak->renameEditor) {
            weak->pendingRenameRefresh = true;
            return;
        }
        weak->takeInReport();
    }, FolderWatcher::Above::followed);
}

bool Explorer::listingTakesInNames() const {
    return listedFolder == listingWanted() && (searchScope == 0 || search->text().isEmpty());
}

bool Explorer::namesCanBeTakenIn(FolderChanges& changes, const QSet<QByteArray>& names) {
    const QByteArray shownPath = nativePath(current());
    // The folder shown moved, went or was replaced under the window (a folder above renamed
    // says nothing to this watch: its next report finds the path naming nothing, or another).
    if (watcher && watcher->watchedPath() == shownPath &&
        (changes.folderMoved || (watcher->isWatching() && !watcher->watches(shownPath)))) {
        followShownFolder();
        return false;
    }
    // The watcher's names belong to the folder it watches, which is the one shown but for a
    // moment while the window moves to another. Names still being read when the watch ended
    // belong to no folder known any more.
    if (!changes.isEmpty() && (!watcher || watcher->watchedPath() != shownPath)) changes.unknown = true;
    changes.names.unite(names);
    if (changes.isEmpty()) return false;
    // A listing that is not the folder's own (search results, a read error), or one made with
    // other settings, is made anew; so is one whose name editor a listing closes.
    if (changes.unknown || !listingTakesInNames() || renameEditor) {
        refresh();
        return false;
    }
    return true;
}

void Explorer::takeInReport() {
    FolderChanges changes = watcher ? watcher->takeChanges(mostNamesAtOnce) : FolderChanges();
    if (!namesCanBeTakenIn(changes)) return;
    readOnThePool(changes);
}

void Explorer::readOnThePool(const FolderChanges& changes) {
    const auto queue = [this, &changes](const QByteArray& name) {
        // A name queued already is read as its latest report says.
        if (changes.gone.contains(name)) namesGone.insert(name);
        else namesGone.remove(name);
        if (namesToRead.contains(name)) return;
        namesToRead.insert(name);
        namesInOrder.append(name);
        ++namesQueued;
    };
    // In the order the names changed, then the rest (a command's own): a folder filled in the
    // window's order (a put back) then comes in part after part below the rows before. Names
    // queued in a set's order would spread each part over the rows of the next, and a part
    // that goes in at more places than a take-in moves rows for makes the list start again.
    for (const QByteArray& name : changes.inOrder) queue(name);
    for (const QByteArray& name : changes.names) queue(name);
    readNamesOnThePool();
}

QList<QByteArray> Explorer::takeWaitingNames(QSet<QByteArray>* gone) {
    // Names gone come along whatever their number, as the watcher hands them over: they cost no
    // stat and no row, and a part costs a pass over the rows whatever it takes out.
    qsizetype count = 0;
    for (qsizetype looked = 0; count < namesInOrder.size(); ++count)
        if (!namesGone.contains(namesInOrder.at(count)) && looked++ == mostNamesAtOnce) break;
    QList<QByteArray> names = namesInOrder.first(count);
    namesInOrder.remove(0, count);
    for (const QByteArray& name : std::as_const(names)) {
        namesToRead.remove(name);
        if (namesGone.remove(name) && gone) gone->insert(name);
    }
    return names;
}

void Explorer::readNamesOnThePool() {
    if (readingNames || namesInOrder.isEmpty()) return;
    if (gatheringParts && namesInOrder.size() < mostNamesAtOnce) {
        const qint64 wait = gatherUntil.remainingTime();
        if (wait > 0) {
            if (!std::exchange(gatherQueued, true))
                Dispatch::afterOnMainFor(this, int(wait), [this] {
                    gatherQueued = false;
                    readNamesOnThePool();
                });
            return;
        }
    }
    auto part = std::make_shared<ReadPart>();
    ++partsRead;
    part->names = takeWaitingNames(&part->gone);
    part->upTo = namesQueued - quint64(namesInOrder.size());
    readingNames = true;
    namesBeingRead = QSet<QByteArray>(part->names.cbegin(), part->names.cend());
    part->wanted = listingWanted();
    part->listing = listingsMade;
    part->taken = rowsTakenIn;
    QPointer<Explorer> weak(this);
    Dispatch::onPool([weak, part] {
        const ListedFolder& wanted = part->wanted;
        // Made ready here too: the rows in order, and their URLs, cost the main thread a third of
        // a take-in.
        part->items = readyItems(wanted.folder, readItems(wanted.folder, part->names, wanted.showHidden, wanted.filter, &part->gone),
                                 {wanted.sortKey, wanted.ascending, wanted.groupByType});
        Dispatch::onMain([weak, part] {
            if (weak) weak->takeInReadPart(part);
        });
    });
}

void Explorer::takeInReadPart(const std::shared_ptr<ReadPart>& part) {
    // Parts read quickly would otherwise be taken in one after another, with no turn of the
    // event loop between them: the window answers in the pause after each. A part comes back
    // with other calls from the pool, and the pause may have passed while the loop ran other
    // events: it still waits for a turn of its own, or a busy machine's loop would run two
    // parts in one turn.
    const qint64 wait = readPartsPause.remainingTime();
    if (wait > 0 || !part->turnWaited) {
        part->turnWaited = true;
        Dispatch::afterOnMainFor(this, int(std::max<qint64>(wait, 0)), [this, part] {
            Dispatch::behindDrawingOnMain(this, [this, part] { takeInReadPart(part); });
        });
        return;
    }
    readingNames = false;
    namesBeingRead.clear();
    // A listing made since covers these names, and so does a take-in on the main thread, which
    // read the names being read here again.
    if (listingsMade == part->listing && rowsTakenIn == part->taken) {
        if (renameEditor) {
            // An open name editor would be closed by the new rows; the folder is listed when
            // the rename ends.
            pendingRenameRefresh = true;
        } else if (!listingTakesInNames() || listingWanted() != part->wanted) {
            refresh();
        } else {
            // A change on disk shows in the rows, but a command's message in the status line
            // ("Copying items…", "2 items copied · Ctrl+Z to undo") stays over the item count:
            // most changes seen here are that command's own. What else the listing says wins:
            // the folder's read error, or a search started again; and what it said before (a
            // read error, why the tab left a folder that went) is no command's message.
            const QString said = status->text();
            const bool commandSaid = listedFolder && said != itemCount(entries.size()) &&
                                     said != folderLeftSaid;
            QElapsedTimer took;
            took.start();
            QPointer<Explorer> weak(this);
            takeInItems(std::move(part->items), !commandSaid);
            if (!weak) return;
            readPartsPause = QDeadlineTimer(took.elapsed());
            gatherUntil = QDeadlineTimer(gatheringPause);
        }
    }
    namesSettled = std::max(namesSettled, part->upTo);
    readNamesOnThePool();
    runEndsDue();
}

void Explorer::takeInChangesThen(const QSet<QByteArray>& names, std::function<void()> end) {
    FolderChanges changes = watcher ? watcher->takeChanges(mostNamesAtOnce) : FolderChanges();
    if (namesCanBeTakenIn(changes, names)) readOnThePool(changes);
    endsWaiting.append({namesQueued, std::move(end)});
    runEndsDue();
}

void Explorer::runEndsDue() {
    QPointer<Explorer> weak(this);
    while (weak && !endsWaiting.isEmpty() && endsWaiting.first().first <= namesSettled) {
        const std::function<void()> end = endsWaiting.takeFirst().second;
        end();
    }
}

void Explorer::takeInChanges(const QSet<QByteArray>& names) {
    FolderChanges changes = watcher ? watcher->takeChanges(mostNamesAtOnce) : FolderChanges();
    // A burst of more than a part is read on the pool, a part at a time, as the watcher's
    // reports are: read here, on a busy machine, a command's end held the window for 100 ms.
    if (changes.names.size() + names.size() + namesBeingRead.size() + namesInOrder.size() > mostNamesAtOnce) {
        if (namesCanBeTakenIn(changes, names)) readOnThePool(changes);
        return;
    }
    // Else the names the watcher told before, being read on the pool or waiting for it, are
    // read here too, so a command's own rows are there when it ends. What the pool brings back
    // meanwhile may be older than what is read here: it is read again.
    changes.names.unite(namesBeingRead);
    for (const QByteArray& name : takeWaitingNames()) changes.names.insert(name);
    if (!namesCanBeTakenIn(changes, names)) return;
    ++rowsTakenIn;
    QElapsedTimer took;
    took.start();
    QPointer<Explorer> weak(this);
    takeInItems(readyItems(current(), readItems(current(), changes.names.values(), showHidden, search->text()), sortOptions()));
    if (!weak) return;
    readPartsPause = QDeadlineTimer(took.elapsed());
    namesSettled = std::max(namesSettled, namesQueued - quint64(namesInOrder.size()));
    runEndsDue();
}

void Explorer::takeInItems(ReadyItems items, bool sayCount) {
    if (items.items.error) {
        refresh();
        return;
    }
    const SortOptions order = sortOptions();
    // The other names of an item written show its new facts too: its hard links, and links to it
    // (a link row holds its target's facts, identity included).
    QList<QByteArray> others;
    RowChanges changed = rowChanges(entries, items, &others);
    if (!others.isEmpty()) {
        NamedItems read = std::move(items.items);
        NamedItems more = readItems(current(), others, showHidden, search->text());
        read.examined.append(more.examined);
        read.entries.append(std::move(more.entries));
        items = readyItems(current(), std::move(read), order);
        changed = rowChanges(entries, items);
    }

    if (changed.going.isEmpty() && changed.coming.isEmpty()) return;
    const QList<qsizetype>& going = changed.going;
    QList<Entry>& coming = changed.coming;
    // The rows are drawn again only if one in sight changed. A folder filled in name order
    // takes in most parts below the rows in sight; drawing them again would repaint every
    // translucent layer beneath them, the most of what such a take-in costs. Nothing is drawn
    // while the rows change; what asks for it meanwhile is in sight only if a row there changed,
    // or the keyboard outline or a drop highlight is cleared below.
    QWidget* rowsDrawn = table->viewport();
    const bool drawnNow = rowsDrawn->updatesEnabled();
    if (drawnNow) rowsDrawn->setAttribute(Qt::WA_UpdatesDisabled, true);
    const qsizetype lastInSight = lastRowInSight();
    bool sightKept = drawnNow && lastInSight >= 0 && !keyboardFocusRow() && !table->dropRow() &&
                     (going.isEmpty() || going.first() > lastInSight);
    // A changed item's row goes and comes back: selected before, it stays selected.
    QItemSelectionModel* selection = table->selectionModel();
    QSet<QUrl> wasSelected;
    for (const qsizetype row : rowsInRuns(going, selectedRuns(table))) wasSelected.insert(entries[row].url);

    // When the current row goes, the selection model makes the row after the run current before
    // the run is removed, and the view scrolls to that row where it stands then: a run taller
    // than the list would leave it that far down. Which rows are in sight is kept below.
    const bool autoScroll = table->hasAutoScroll();
    table->setAutoScroll(false);
    const auto scrollAgain = qScopeGuard([this, autoScroll] { table->setAutoScroll(autoScroll); });

    // The rows move in several runs: the play buttons are laid out once, after the last, and
    // what shows the selection follows it once too (each run that takes selected rows away
    // changes the selection).
    selectionChangesHeld = true;
    QPointer<RowPlayButtons> buttons(table->playButtons);
    if (buttons) buttons->holdLayout();
    const auto laidOut = qScopeGuard([buttons] {
        if (buttons) buttons->releaseLayout();
    });

    // What a listing resets, since rows move.
    cancelPendingRename();
    clearFileDropHighlight();
    setKeyboardFocusRow(std::nullopt);

    // The icon view goes back to its top for a list of other items; this is the same folder.
    const QPointF iconOffset = iconView->scrollView->contentOffset();
    const std::optional<ShownRow> top = firstShownRow();
    const QList<std::pair<qsizetype, qsizetype>> goingRuns = runsOf(going);
    bool startAgain = goingRuns.size() > mostPlaces;
    // Which rows are selected, one flag a row, moved with the rows while the model is not told:
    // kept by URL instead, a selection of tens of thousands cost each take-in tens of milliseconds.
    std::vector<char> selectedFlags;
    const auto flagSelected = [this, &selectedFlags] {
        selectedFlags.assign(size_t(entries.size()), 0);
        for (const RowRun& run : selectedRuns(table))
            std::fill(selectedFlags.begin() + std::max(run.first, 0),
                      selectedFlags.begin() + std::min<qsizetype>(run.last + 1, entries.size()), 1);
    };
    if (startAgain) {
        flagSelected();
        // In place: a list of this size made anew costs the memory's first touch, page by page.
        qsizetype next = 0, staying = 0;
        for (qsizetype row = 0; row < entries.size(); ++row) {
            if (next < going.size() && going[next] == row) {
                ++next;
            } else if (staying++ != row) {
                entries[staying - 1] = std::move(entries[row]);
                selectedFlags[size_t(staying - 1)] = selectedFlags[size_t(row)];
            }
        }
        entries.resize(staying);
        selectedFlags.resize(size_t(staying));
    } else {
        for (auto run = goingRuns.crbegin(); run != goingRuns.crend(); ++run) {
            const auto [first, count] = *run;
            table->rows()->removeEntries(int(first), int(first + count - 1), [&] { entries.remove(first, count); });
        }
    }

    // The new rows are in order among themselves, so their places never go down.
    const QList<qsizetype> places = insertionPoints(entries, coming, order, &changed.comingKeys);
    const std::optional<ShownRow> shown = shownRowAfter(top, going, coming, places);
    qsizetype placeCount = 0;
    for (qsizetype i = 0; i < places.size(); ++i)
        if (i == 0 || places[i] != places[i - 1]) ++placeCount;
    if (!startAgain && placeCount > mostPlaces) {
        startAgain = true;
        flagSelected();
    }
    sightKept = sightKept && !startAgain && (places.isEmpty() || places.first() > lastInSight);
    if (startAgain) {
        // In place, from the end: the rows at or after each new row's place move up past it
        // and the new rows after it.
        qsizetype moved = entries.size();
        entries.resize(entries.size() + coming.size());
        selectedFlags.resize(size_t(entries.size()));
        for (qsizetype i = coming.size() - 1; i >= 0; --i) {
            std::move_backward(entries.begin() + places[i], entries.begin() + moved, entries.begin() + moved + i + 1);
            std::move_backward(selectedFlags.begin() + places[i], selectedFlags.begin() + moved,
                               selectedFlags.begin() + moved + i + 1);
            selectedFlags[size_t(places[i] + i)] = wasSelected.contains(coming[i].url);
            entries[places[i] + i] = std::move(coming[i]);
            moved = places[i];
        }
        table->reloadData();
        std::vector<RowRun> runs;
        for (int row = 0; row < int(selectedFlags.size()); ++row) {
            if (!selectedFlags[size_t(row)]) continue;
            if (!runs.empty() && runs.back().last == row - 1) runs.back().last = row;
            else runs.push_back({row, row});
        }
        if (!runs.empty()) selectExactly(table, runs);
    } else {
        // Runs are inserted from the top, so a row's place, once inserted, stays.
        std::set<int> reselected;
        qsizetype added = 0;
        for (qsizetype at = 0; at < coming.size();) {
            qsizetype end = at;
            while (end < coming.size() && places[end] == places[at]) ++end;
            const qsizetype first = places[at] + added, count = end - at;
            for (qsizetype k = 0; k < count; ++k)
                if (wasSelected.contains(coming[at + k].url)) reselected.insert(int(first + k));
            table->rows()->insertEntries(int(first), int(first + count - 1), [&] {
                entries.insert(first, count, Entry());
                for (qsizetype k = 0; k < count; ++k) entries[first + k] = std::move(coming[at + k]);
            });
            added += count;
            at = end;
        }
        // Whole-row runs, as a listing selects them: one range a row would be merged each into all.
        if (!reselected.empty()) selection->select(rowRanges(table->rows(), reselected), QItemSelectionModel::Select);
        joinNeighbouringRanges(table);
    }

    if (drawnNow) {
        rowsDrawn->setAttribute(Qt::WA_UpdatesDisabled, false);
        if (sightKept) table->keepDrawnThroughLayout();
        else drawRowsAtNextTurn();
    }
    if (emptyLabel) emptyLabel->setVisible(entries.isEmpty());
    if (status && sayCount) status->setText(itemCount(entries.size()));
    selectionChangesHeld = false;
    if (std::exchange(selectionChangedWhileHeld, false)) fileSelectionDidChange();
    else updateSelectionStatus();
    if (viewMode != 6) iconView->scrollView->scrollContentTo(iconOffset);
    keepShownRow(shown);
    scheduleHoverRefresh();
}

void Explorer::drawRowsAtNextTurn() {
    // The rows are drawn again at a turn of the event loop after the one that took them in: on a
    // busy machine the two together held the window twice as long. A timer, not a queued call:
    // the loop runs timers only once no queued call waits, so the loop has that turn.
    QWidget* rows = table->viewport();
    if (!rows->updatesEnabled()) return;
    rows->setUpdatesEnabled(false);
    QTimer::singleShot(1, rows, [rows] { rows->setUpdatesEnabled(true); });
}

qsizetype Explorer::lastRowInSight() const {
    if (viewMode != 6 || !table->isVisible()) return -1;
    const QModelIndex last = table->indexAt(QPoint(0, table->viewport()->height() - 1));
    return last.isValid() ? last.row() : -1;
}

std::optional<Explorer::ShownRow> Explorer::firstShownRow() const {
    // A list at its top stays there, as a listing leaves it: what comes first is then seen.
    if (viewMode != 6 || table->verticalScrollBar()->value() == 0) return std::nullopt;
    const QModelIndex first = table->indexAt(QPoint(0, 0));
    if (!first.isValid() || first.row() >= entries.size()) return std::nullopt;
    return ShownRow{entries[first.row()].url, table->visualRect(first).top(), first.row()};
}

void Explorer::keepShownRow(const std::optional<ShownRow>& shown) {
    if (!shown || viewMode != 6) return;
    // Rows change several times a second while a folder fills or empties: the caller works out
    // where the row went, and the rows are searched only when it is not there.
    qsizetype row = shown->row < entries.size() && entries[shown->row].url == shown->url ? shown->row : -1;
    for (qsizetype i = 0; i < entries.size() && row < 0; ++i)
        if (entries[i].url == shown->url) row = i;
    if (row < 0) return;
    QScrollBar* bar = table->verticalScrollBar();
    const QRect now = table->visualRect(table->model()->index(int(row), 0));
    if (now.height() <= 0) return;
    const int shift = now.top() - shown->top;
    if (table->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) bar->setValue(bar->value() + shift);
    else bar->setValue(bar->value() + shift / now.height());
}

void Explorer::fileSelectionDidChange() {
    if (selectionChangesHeld) {
        selectionChangedWhileHeld = true;
        return;
    }
    if (!extendingKeyboardSelection) setKeyboardFocusRow(std::nullopt);
    updateSelectionStatus();
    if (PreviewPanel::sharedPreviewPanelExists()) PreviewPanel::sharedPreviewPanel()->reloadData();
}

void Explorer::updateSelectionStatus() {
    updateActionState();
    updateDetails();
    syncIconView();
    if (previewVisible && previewPane) previewPane->update(urlsOf(selected()));
    if (!countLabel) return;
    const int count = selectedCount();
    if (count == 0) {
        countLabel->setText(QStringLiteral("Ctrl+L  Path    \u2022    F1  Shortcuts"));
        return;
    }
    qint64 total = 0;
    // Walked at every take-in of rows: a plain loop, a selection of 100,000 rows being common.
    for (const RowRun& run : selectedRuns(table))
        for (int row = std::max(run.first, 0); row <= run.last && row < entries.size(); ++row)
            total = addSizes(total, std::as_const(entries)[row].size);
    countLabel->setText(countNumber(count) + QStringLiteral(" selected  \u00B7  ") + formatByteCount(total));
}
