// The last stretch of the scripted self-test: phone search over a made-up phone whose listings
// the script answers itself, phone addresses, titles and pins, the sort of phone items, the
// names a transfer takes, the phone browser's two surfaces, and the window's own surfaces
// coming back after a phone tab.
#include <QAction>
#include <QMenu>

#include <memory>

#include "explorer/Entry.h"
#include "explorer/Explorer.h"
#include "explorer/FolderName.h"
#include "navpane/PinnedStore.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneLocation.h"
#include "phone/PhoneSearch.h"
#include "phone/PhoneTransfer.h"
#include "selftest/ScriptedSelfTest.h"
#include "selftest/SelfTestHarness.h"
#include "views/ExplorerIconView.h"

using namespace SelfTest;

namespace {

// The ids matter to the checks below: `nested` is item 20 and `nestedPhoto` item 22, both on
// storage 65537, and the search's ancestry map is read under "65537:22". The photo names differ in
// case, so finding both with "photo" needs a match that ignores it.
const PhoneItem nested(20, 65537, QStringLiteral("Nested"), true, 0);
const PhoneItem rootPhoto(21, 65537, QStringLiteral("PHOTO.JPG"), false, 5);
const PhoneItem nestedPhoto(22, 65537, QStringLiteral("photo.mov"), false, 5);

// The made-up phone: its one storage, then "Nested" and "PHOTO.JPG" in the storage's root,
// then "photo.mov" in any other folder. Every answer comes before the call returns.
PhoneSearch::Read simulatedPhone(const PhoneItem& storage) {
    // The storage is captured by value, so the returned function does not depend on the caller's
    // reference staying alive.
    return [storage](const QStringList& words, const PhoneSearch::Reply& reply) {
        // Starts from the deeper folder's listing and replaces it in two cases. A request whose
        // last word is "20", the id of `nested`, keeps this default and gets "photo.mov".
        QList<PhoneItem> listing{nestedPhoto};
        if (words.isEmpty()) listing = {storage};
        else if (words.last() == QString::number(phoneRootId)) listing = {nested, rootPhoto};
        reply(PhoneReply(std::nullopt, std::nullopt, listing));
    };
}

// One search object serves every start here, so the checks also cover reusing it after a finished
// and after a cancelled search.
void phoneSearch(const SelfTestFixture& fixture) {
    PhoneSearch search;
    search.read = simulatedPhone(fixture.phoneStorage);
    // Shared ownership keeps the flag alive for the callback, even if that is called after the
    // wait below has given up.
    const auto completed = std::make_shared<bool>(false);
    for (int scope : {0, 1, 2}) {
        *completed = false;
        const QString number = QString::number(scope);
        search.start(QStringLiteral("photo"), scope, {fixture.phoneStorage}, {nested, rootPhoto}, false,
                     [completed, scope, number](const QList<PhoneItem>& matches, const PhoneSearch::Parents& parents,
                                                const QString&) {
                         // Scope 0 looks only through the listing handed to start(): "PHOTO.JPG"
                         // matches and "Nested" does not, which makes 1. Scopes 1 and 2 must also
                         // go down into "Nested" and find "photo.mov", which makes 2.
                         check(matches.size() == (scope == 0 ? 1 : 2),
                               QStringLiteral("phone search scope ") + number + QStringLiteral(" returns correct depth"));
                         if (scope > 0) {
                             // The key joins storage id and item id with a colon. The last item of
                             // the path is the folder that directly holds the match, here `nested`
                             // with id 20. A missing key yields an empty list, and last() must not
                             // be called on one, hence the order of the two conditions.
                             const QList<PhoneItem> path = parents.value(QStringLiteral("65537:22"));
                             check(!path.isEmpty() && path.last().id == 20,
                                   QStringLiteral("phone search keeps result folder ancestry"));
                         }
                         *completed = true;
                     });
        // The callback may come later from the event loop, so the loop has to run here. The flag
        // is checked afterwards because the wait can also end by running out of patience.
        waitWhile([&] { return !*completed; }, patience);
        check(*completed, QStringLiteral("phone search completes scope ") + number);
    }

    // The walk's first step comes due within the wait and must find its search replaced.
    const auto cancelledResult = std::make_shared<bool>(false);
    search.start(QStringLiteral("photo"), 2, {}, {}, false,
                 [cancelledResult](const QList<PhoneItem>&, const PhoneSearch::Parents&, const QString&) {
                     *cancelledResult = true;
                 });
    // Cancelled before the event loop gets a turn, so no delayed step of the walk has run yet.
    search.cancel();
    runLoopFor(0.4);
    check(!*cancelledResult, QStringLiteral("cancelled phone search cannot replace results"));

    search.start(QStringLiteral("absent"), 0, {}, {rootPhoto}, false,
                 [](const QList<PhoneItem>& matches, const PhoneSearch::Parents&, const QString&) {
                     check(matches.isEmpty(), QStringLiteral("phone search no matches"));
                 });
}

// Takes one address through decoding, the tab title and the pin store. The address holds the whole
// path from the storage down, and its last item is the folder it stands for.
void addressesAndPins(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QUrl address = PhoneLocation::url({fixture.phoneStorage, nested});
    const std::optional<QList<PhoneItem>> decoded = PhoneLocation::decode(address);
    check(decoded && !decoded->isEmpty() && decoded->last().id == 20, QStringLiteral("phone folder address roundtrip"));
    check(folderName(address) == QStringLiteral("Nested"), QStringLiteral("phone tab uses folder name"));
    // pin() returns false for a folder that is already pinned, so a phone pin left over from
    // before would fail this check.
    check(window.pins->pin(address) && window.pins->contains(address), QStringLiteral("phone folder can be pinned"));
    // Reading the list again shows that the pin was stored and not merely held in memory.
    window.pins->reload();
    check(window.pins->contains(address), QStringLiteral("phone pin persists with location metadata"));
    // The run leaves no phone pin behind.
    window.pins->unpin(address);
}

// The browser sorts by the window's key and direction, which is why the settings are changed on
// the window and sortItems() is called on the browser.
void sorting(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    AndroidBrowser& browser = *fixture.phone;
    browser.items = {PhoneItem(1, 65537, QStringLiteral("Zulu"), true, 0),
                     PhoneItem(2, 65537, QStringLiteral("Alpha.txt"), false, 20)};
    window.sortKey = QStringLiteral("name");
    window.ascending = true;
    window.groupByType = false;
    browser.sortItems();
    // The folder "Zulu" starts out first and would stay there if folders were put ahead of files.
    // With grouping off, "Alpha.txt" must move above it by name alone.
    check(!browser.items.isEmpty() && browser.items.first().name == QStringLiteral("Alpha.txt"),
          QStringLiteral("phone sorting does not force folders first"));
    window.sortKey = QStringLiteral("size");
    window.ascending = false;
    browser.sortItems();
    check(!browser.items.isEmpty() && browser.items.first().size == 20, QStringLiteral("phone size sort descending"));
    window.sortKey = QStringLiteral("name");
    window.ascending = true;
}

void namesEntriesAndViews(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    AndroidBrowser& browser = *fixture.phone;
    // Joined to a destination folder, "../bad" and ".." would lead out of it. The Arabic name
    // shows that letters outside ASCII are accepted.
    check(!PhoneTransfer::valid(QStringLiteral("../bad")) && !PhoneTransfer::valid(QStringLiteral("..")) &&
              PhoneTransfer::valid(QStringLiteral("\u062A\u062C\u0631\u0628\u0629.txt")),
          QStringLiteral("phone transfer validates names"));

    const Entry storage(fixture.phoneStorage);
    check(storage.directory && !storage.url.isLocalFile() && storage.name() == QStringLiteral("Internal storage"),
          QStringLiteral("phone grid uses remote metadata without local file access"));

    const int savedMode = window.viewMode;
    window.viewMode = 1;
    window.extraLargeIconSize = 320;
    browser.applyViewMode();
    // isHidden() reports only an explicit hide. isVisible() would be false for both surfaces,
    // because their window is never shown.
    check(!browser.icons->isHidden() && browser.fileScroll->isHidden(),
          QStringLiteral("phone largest icons replaces details surface"));
    // Setting the field does not touch the browser's surfaces; each change needs its own
    // applyViewMode().
    window.viewMode = 6;
    browser.applyViewMode();
    check(browser.icons->isHidden() && !browser.fileScroll->isHidden(), QStringLiteral("phone details view can be restored"));
    window.viewMode = savedMode;

    {
        const std::unique_ptr<QMenu> menu(window.contextMenu());
        check(!menuItem(menu.get(), QStringLiteral("Show Package Contents")),
              QStringLiteral("ordinary files have no package action"));
    }
    window.fileUndo = std::nullopt;

    // A phone tab leaves both of the window's surfaces hidden; a local folder brings back the
    // one its view mode asks for.
    window.setViewMode(6);
    // Hidden after setViewMode(), so that anything it showed is gone again and only navigate() can
    // bring a surface back.
    window.fileListScroll->hide();
    window.iconView->hide();
    window.navigate(fixture.a, true);
    check(!window.fileListScroll->isHidden() && window.iconView->isHidden(),
          QStringLiteral("local detail list reappears after phone browser"));
    window.setViewMode(3);
    window.fileListScroll->hide();
    window.iconView->hide();
    window.navigate(fixture.b, true);
    check(window.fileListScroll->isHidden() && !window.iconView->isHidden(),
          QStringLiteral("local icons reappear after phone browser"));
}

}  // namespace

// Must run after runPhoneBrowserChecks(), which creates `fixture.phone` and ties it to the window;
// the sorting and view groups dereference it. The window ends up in folder B in view mode 3.
void runPhoneSearchAndViewChecks(SelfTestFixture& fixture) {
    phoneSearch(fixture);
    addressesAndPins(fixture);
    sorting(fixture);
    namesEntriesAndViews(fixture);
}
