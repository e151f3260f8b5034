#include "explorer/Explorer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>

#include "app/KeyRouter.h"
#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/ExplorerSearch.h"
#include "explorer/FileClipboard.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "explorer/TableSelection.h"
#include "navpane/PinnedStore.h"
#include "navpane/PlacesTable.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneName.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/FirstFrame.h"
#include "platform/LocalTime.h"
#include "platform/FolderWatcher.h"
#include "platform/NativePath.h"
#include "platform/Notifications.h"
#include "platform/Volumes.h"

namespace {

bool selfTestRunning() { return QCoreApplication::arguments().contains(QStringLiteral("--self-test")); }

// The folder a new window opens on: the one given, else the one opened last, else home;
// anything that is not an existing folder falls back to home.
QUrl startFolder(const std::optional<QUrl>& initialURL) {
    QUrl candidate;
    if (initialURL) {
        candidate = *initialURL;
    } else if (auto last = Defaults::standard().stringValue("lastFolder")) {
        candidate = urlFromNativePath(last->toUtf8());
    } else {
        candidate = fm.homeDirectoryForCurrentUser();
    }
    // A file where a folder was expected is no start folder either: the window would list nothing.
    if (candidate.isLocalFile() && fm.isDirectory(candidate)) return candidate;
    return fm.homeDirectoryForCurrentUser();
}

// The window that `object` belongs to, when it is a widget.
QWidget* windowOf(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget ? widget->window() : nullptr;
}

// Sees every pointer event of the application before its widget does: hover, address
// editing and inline rename follow the pointer from here, and Control with the wheel over the
// file list changes the icon size instead of scrolling.
class PointerMonitor : public QObject {
public:
    PointerMonitor(Explorer* window) : QObject(window), window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        if (!window || windowOf(watched) != window.data()) return false;
        if (event->type() != QEvent::Wheel && event->type() != QEvent::MouseMove) {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (button != Qt::LeftButton && button != Qt::RightButton) return false;
        }
        if (event->type() == QEvent::Wheel && window->handleViewSizeWheel(event)) return true;
        if (event->type() == QEvent::MouseButtonPress) endAddressEditingOutside(watched);
        window->handleEditingPointer(event);
        if (!window) return false;
        // Window coordinates, so every widget the event passes reports the same point.
        window->updatePointer(static_cast<QSinglePointEvent*>(event)->scenePosition().toPoint());
        window->scheduleHoverRefresh();
        return false;
    }

private:
    // A press anywhere but the address box ends address editing, even on a control that takes
    // no keyboard focus (a flat button), which would leave the field focused and stale.
    void endAddressEditingOutside(QObject* watched) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || window->address->isHidden()) return;
        if (widget == window->pathWrap || window->pathWrap->isAncestorOf(widget)) return;
        window->endAddressEditing();
    }

    QPointer<Explorer> window;
};

}  // namespace

Explorer::Explorer(const std::optional<QUrl>& initialURL) : QWidget(nullptr) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    pins = std::make_unique<PinnedStore>(selfTestRunning() ? Defaults::suite("local.merrit.tarnwell.testsession")
                                                           : Defaults::standard());
    groupByType = Defaults::standard().boolValue("sort.groupByType.v1").value_or(false);

    pathBar = new PathBar(this);
    pathWrap = new QWidget(this);
    table = new FileTable(this);
    table->owner = this;
    connectFileTable();
    sidebar = new PlacesTable(this);
    sidebar->owner = this;
    address = new QLineEdit(this);
    search = new QLineEdit(this);
    TextLabel* statusLine = label({}, 11, muted);
    // What does not fit the row ends after a whole word, and shows whole in its tool tip.
    statusLine->setElideMode(Qt::ElideRight);
    statusLine->setElideAtWords(true);
    status = statusLine;
    countLabel = label({}, 11, muted);
    emptyLabel = label(QStringLiteral("This folder is empty"), 15, muted);
    searchEngine = new ExplorerSearch(this);

    setWindowTitle(QStringLiteral("Tarnwell"));
    makeGlassWindow(this);
    setMinimumSize(600, 320);
    // A window manager here does not fit a new window into a small screen by itself: a window
    // taller or wider than the screen would open with its buttons and edges out of reach.
    QSize size(1250, 710);
    if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size()).expandedTo(minimumSize());
    resize(size);

    tabs = {TabState(startFolder(initialURL))};
    buildUI();
    setupPlaces();
    // The volumes join the pane when their read answers: a volume that hangs holds up nothing.
    readVolumes();
    connect(&Volumes::MountMonitor::shared(), &Volumes::MountMonitor::changed, this, &Explorer::readVolumes);
    refresh();
    rebuildTabs();
    watchDirectory();
    if (!selfTestRunning()) {
        // Starting phonewire to look for a phone would compete with the window's first picture.
        QPointer<Explorer> weak(this);
        FirstFrame::after([weak] {
            if (weak) weak->watchAndroid();
        });
    }
    if (FirstFrame::holding()) {
        // The commands that ask the clipboard were left off for the first picture.
        QPointer<Explorer> weak(this);
        FirstFrame::after([weak] {
            if (weak) weak->updateActionState();
        });
    }
    table->setFocus();
    installObservers();
}

Explorer::~Explorer() {
    // The base class still closes and hides the child widgets after this body has destroyed
    // the fields: nothing may reach back into the window by then.
    delete pointerMonitor.data();
    // The phone browsers go while the window is whole: nothing of theirs may reach it later.
    qDeleteAll(androidViews);
    androidViews.clear();
    // The address box loses the focus as the base class tears it down; its watch would end the
    // address editing of a window whose fields are gone.
    delete findChild<QObject*>(QStringLiteral("addressFocusWatch"), Qt::FindDirectChildrenOnly);
    // Hiding a scrolled list moves its scroll bars, whose observers would call into this window.
    for (const QMetaObject::Connection& observer : std::as_const(scrollObservers)) disconnect(observer);
    watcher.reset();
    table->owner = nullptr;
    sidebar->owner = nullptr;
    table->reloadData();
}

void Explorer::installObservers() {
    QPointer<Explorer> weak(this);
    pinObserver = Notifications::center().observe(QString::fromLatin1(PinnedStore::changedNotification), this,
                                                  [weak](QObject*, const QVariantMap&) {
                                                      if (weak) weak->pins->reload();
                                                      if (weak) weak->setupPlaces();
                                                      if (weak) weak->updateActionState();
                                                  });
    phoneNameObserver = Notifications::center().observe(QString::fromLatin1(PhoneName::changedNotification), this,
                                                        [weak](QObject*, const QVariantMap&) {
                                                            if (weak) weak->showPhoneName();
                                                        });
    // Scrolling moves rows and tabs under a still pointer: hover must be worked out again.
    const auto observeScrolling = [this, weak](QAbstractScrollArea* area) {
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
            scrollObservers.append(connect(bar, &QScrollBar::valueChanged, this, [weak] {
                if (weak) weak->scheduleHoverRefresh();
                if (weak) weak->updateTabScrollButtons();
            }));
    };
    observeScrolling(table);
    observeScrolling(sidebar);
    observeScrolling(tabScroll);
    auto* pointer = new PointerMonitor(this);
    qApp->installEventFilter(pointer);
    pointerMonitor = pointer;
    // Key presses reach handle() through the application's one key filter, shared by all windows.
    monitor = KeyRouter::install();
}

void Explorer::setKeyboardFocusRow(std::optional<int> row) {
    keyboardFocusRowValue = row;
    table->viewport()->update();
}

QList<QUrl> Explorer::cutURLs() const { return FileClipboard::shared().urls; }
void Explorer::setCutURLs(const QList<QUrl>& urls) { FileClipboard::shared().urls = urls; }
int Explorer::cutChangeCount() const { return FileClipboard::shared().changeCount; }
void Explorer::setCutChangeCount(int count) { FileClipboard::shared().changeCount = count; }

void Explorer::beginBusy(BusyWork work) {
    busyWork.push_back(work);
    updateActionState();
}

void Explorer::endBusy(BusyWork work) {
    if (busyWork.empty()) return;
    const auto found = std::find(busyWork.rbegin(), busyWork.rend(), work);
    busyWork.erase(found != busyWork.rend() ? std::next(found).base() : std::prev(busyWork.end()));
    updateActionState();
}

QUrl Explorer::current() const { return tabs.value(active, tabs.first()).url; }

QList<Entry> Explorer::selected() const {
    QList<Entry> result;
    result.reserve(selectedCount());
    forEachSelected([&result](const Entry& entry) { result.append(entry); });
    return result;
}

int Explorer::selectedCount() const {
    int count = 0;
    for (const RowRun& run : selectedRuns(table))
        count += std::max(0, std::min(run.last, int(entries.size()) - 1) - std::max(run.first, 0) + 1);
    return count;
}

void Explorer::forEachSelected(const std::function<void(const Entry&)>& visit) const {
    for (const RowRun& run : selectedRuns(table))
        for (int row = std::max(run.first, 0); row <= run.last && row < entries.size(); ++row) visit(entries[row]);
}

KeptSelection Explorer::keptSelection() const {
    QList<QUrl> urls;
    urls.reserve(selectedCount());
    forEachSelected([&urls](const Entry& entry) { urls.append(entry.url); });
    return KeptSelection(urls);
}

void Explorer::selectAgain(const KeptSelection& kept) {
    if (kept.isEmpty()) return;
    selectExactly(table, kept.rowsIn(entries.mid(0, table->rows()->rowCount())));
}

QString Explorer::formatDate(const QDateTime& date) {
    // "M/d/yyyy h:mm AP" in English. Rows paint their dates many times a second while a folder
    // changes: the C library's local time, not Qt's (see localTimeOf).
    if (date.isValid())
        if (const std::optional<std::tm> local = localTimeOf(date.toSecsSinceEpoch())) {
            const int year = local->tm_year + 1900;
            if (year >= 1 && year <= 9999) {
                const int hour = local->tm_hour % 12 == 0 ? 12 : local->tm_hour % 12;
                return QString::asprintf("%d/%d/%04d %d:%02d %s", local->tm_mon + 1, local->tm_mday, year, hour,
                                         local->tm_min, local->tm_hour < 12 ? "AM" : "PM");
            }
        }
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(date.toLocalTime(), QStringLiteral("M/d/yyyy h:mm AP"));
}
