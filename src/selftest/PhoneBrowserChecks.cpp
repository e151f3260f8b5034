// The fourth stretch of the scripted self-test: a phone browser fed with made-up phone records
// instead of a phone, its context menus for a file, a folder, no selection and a busy browser,
// and the window's delete button on a phone tab, where the phone's rule must win over the
// window's own selection in both directions.
#include <QAction>
#include <QMenu>

#include <memory>
#include <optional>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneTable.h"
#include "selftest/ScriptedSelfTest.h"
#include "selftest/SelfTestHarness.h"

using namespace SelfTest;

namespace {

const QString deleteFromPhone = QStringLiteral("Delete from phone\u2026");

// The browser's menu for this moment, made anew for every check.
std::unique_ptr<QMenu> freshMenu(AndroidBrowser& browser) { return std::unique_ptr<QMenu>(browser.contextMenu()); }

bool offersEnabled(AndroidBrowser& browser, const QString& title) {
    const std::unique_ptr<QMenu> menu = freshMenu(browser);
    const QAction* item = menuItem(menu.get(), title);
    return item && item->isEnabled();
}

// Whether the window's delete button is enabled after a refresh of its toolbar; none without one.
std::optional<bool> trashAfterRefresh(Explorer& window) {
    window.updateActionState();
    const FlatButton* trash = window.actionButtons.value(QStringLiteral("trash"));
    return trash ? std::optional<bool>(trash->isEnabled()) : std::nullopt;
}

}  // namespace

void runPhoneBrowserChecks(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    window.navigate(fixture.a, true);
    // The window's own selection stays non-empty: alone, it would enable the delete button.
    window.table->selectionModel()->select(window.table->rows()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    fixture.phone = new AndroidBrowser;
    AndroidBrowser& browser = *fixture.phone;
    browser.configureLikeExplorer(&window);
    browser.history = {fixture.phoneStorage};
    browser.items = {PhoneItem(12, 65537, QStringLiteral("test.txt"), false, 4),
                     PhoneItem(13, 65537, QStringLiteral("Folder"), true, 0)};
    browser.table->reloadData();
    browser.table->selectRows({0});

    check(offersEnabled(browser, QStringLiteral("Open")), QStringLiteral("phone file context menu opens selected item"));
    check(offersEnabled(browser, QStringLiteral("Copy")), QStringLiteral("phone file context menu supports copy"));
    check(offersEnabled(browser, QStringLiteral("Rename")), QStringLiteral("phone item offers inline rename"));

    // The window speaks for the phone only while the browser is the active tab's and the tab
    // shows a phone address.
    TabState& tab = window.tabs[window.active];
    const QUrl savedURL = tab.url;
    tab.url = QUrl(QStringLiteral("android://phone"));
    window.androidViews.insert(tab.id, &browser);
    check(trashAfterRefresh(window) == true, QStringLiteral("phone delete survives window action refresh"));
    browser.table->clearSelection();
    check(trashAfterRefresh(window) == false, QStringLiteral("phone delete disabled without selection"));
    browser.table->selectRows({1});
    check(trashAfterRefresh(window) == true, QStringLiteral("phone folder delete enabled"));
    browser.busy = true;
    check(trashAfterRefresh(window) == false, QStringLiteral("phone toolbar delete disabled during transfer"));

    window.androidViews.remove(tab.id);
    tab.url = savedURL;
    {
        const std::unique_ptr<QMenu> menu = freshMenu(browser);
        const QAction* item = menuItem(menu.get(), deleteFromPhone);
        check(item && !item->isEnabled(), QStringLiteral("busy phone cannot delete"));
    }
    browser.busy = false;
    browser.table->clearSelection();
    check(offersEnabled(browser, QStringLiteral("New folder")), QStringLiteral("phone background offers new folder"));
    {
        const std::unique_ptr<QMenu> menu = freshMenu(browser);
        check(!menuItem(menu.get(), deleteFromPhone), QStringLiteral("phone background cannot delete stale selection"));
    }
}
