#include "explorer/Explorer.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>

#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "explorer/ExplorerSearch.h"
#include "explorer/FileClipboard.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "navpane/PinnedStore.h"
#include "navpane/PlacesTable.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/FolderWatcher.h"

namespace {

bool selfTestRunning() { return QCoreApplication::arguments().contains(QStringLiteral("--self-test")); }

// The folder a new window opens on: the one given, else the one opened last, else home;
// anything that is not an existing folder falls back to home.
QUrl startFolder(const std::optional<QUrl>& initialURL) {
    QUrl candidate;
    if (initialURL) {
        candidate = *initialURL;
    } else if (auto last = Defaults::standard().stringValue("lastFolder")) {
        candidate = QUrl::fromLocalFile(*last);
    } else {
        candidate = fm.homeDirectoryForCurrentUser();
    }
    // A file where a folder was expected is no start folder either: the window would list nothing.
    if (candidate.isLocalFile() && fm.isDirectory(candidate.toLocalFile())) return candidate;
    return fm.homeDirectoryForCurrentUser();
}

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
    sidebar = new PlacesTable(this);
    sidebar->owner = this;
    address = new QLineEdit(this);
    search = new QLineEdit(this);
    status = label({}, 11, muted);
    countLabel = label({}, 11, muted);
    emptyLabel = label(QStringLiteral("This folder is empty"), 15, muted);
    searchEngine = new ExplorerSearch(this);

    setWindowTitle(QStringLiteral("Tarnwell"));
    makeGlassWindow(this);
    resize(1250, 710);
    setMinimumSize(600, 320);

    tabs = {TabState(startFolder(initialURL))};
    buildUI();
    setupPlaces();
    refresh();
    rebuildTabs();
    watchDirectory();
    if (!selfTestRunning()) watchAndroid();
    table->setFocus();
}

Explorer::~Explorer() = default;

QList<ExplorerTabView*> Explorer::orderedTabViews() const {
    QList<ExplorerTabView*> views;
    for (const TabState& tab : tabs)
        if (ExplorerTabView* view = tabViews.value(tab.id)) views.append(view);
    return views;
}

bool Explorer::animateTabs() const { return isVisible(); }

void Explorer::setKeyboardFocusRow(std::optional<int> row) {
    keyboardFocusRowValue = row;
    table->viewport()->update();
}

QList<QUrl> Explorer::cutURLs() const { return FileClipboard::shared().urls; }
void Explorer::setCutURLs(const QList<QUrl>& urls) { FileClipboard::shared().urls = urls; }
int Explorer::cutChangeCount() const { return FileClipboard::shared().changeCount; }
void Explorer::setCutChangeCount(int count) { FileClipboard::shared().changeCount = count; }

void Explorer::beginBusy() {
    ++busyCount;
    updateActionState();
}

void Explorer::endBusy() {
    if (busyCount > 0) --busyCount;
    updateActionState();
}

QUrl Explorer::current() const { return tabs.value(active, tabs.first()).url; }

QList<Entry> Explorer::selected() const {
    QList<Entry> result;
    if (!table->selectionModel()) return result;
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (row >= 0 && row < entries.size()) result.append(entries[row]);
    return result;
}

QString Explorer::formatDate(const QDateTime& date) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(date.toLocalTime(), QStringLiteral("M/d/yyyy h:mm AP"));
}
