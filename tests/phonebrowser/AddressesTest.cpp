// Phone folders as addresses: typed addresses, folders opened in a new tab, pins, and search
// hits that open where they really lie.
#include "PhoneWindow.h"

#include <QJsonArray>

#include "explorer/FolderName.h"
#include "explorer/PathBar.h"
#include "navpane/PinnedStore.h"

class PhoneAddressesTest : public PhoneWindowTest {
protected:
    // Types an address on the phone tab and waits for its walk to end.
    void go(AndroidBrowser& browser, const QString& text) {
        window->address->setText(text);
        window->addressGo();
        settle(browser);
        settle(*window->activePhone());
    }
};

TEST_F(PhoneAddressesTest, TypedAddressesWalkTheNamesExactly) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "Music"});
    const QList<PhoneItem> music = browser.history;
    const QString dcimAddress = PhoneLocation::url({music.first(), PhoneItem(dcim, storage, "DCIM", true, 0)}).toString();
    struct Case {
        QString text;
        QStringList shown;  // the folders shown afterwards
        QString status;     // empty: not checked
    };
    const QStringList stays = names(music);
    const Case cases[] = {
        {"", {}, ""},
        {"Android USB/Internal shared storage/DCIM", {"Internal shared storage", "DCIM"}, ""},
        {"Internal shared storage/DCIM/", {"Internal shared storage", "DCIM"}, ""},
        {"Android USB", {}, ""},
        {"android usb/DCIM", {}, "Folder not found: android usb"},
        {"Internal shared storage/dcim", {}, "Folder not found: dcim"},
        {"Internal shared storage/b", {}, "Folder not found: b"},  // a file of that name is no folder
        {"android://phone/Internal%20shared%20storage", {}, ""},   // no location: the root
        {"android://phone/DCIM?location=%%%", {}, "Folder not found: android:"},
        {"Android USB/~", {}, "Folder not found: ~"},  // past the phone's name, "~" is a phone name
    };
    for (const Case& c : cases) {
        go(browser, c.text);
        if (!c.status.isEmpty()) EXPECT_EQ(statusLine(), c.status) << c.text.toStdString();
        if (c.status.isEmpty()) EXPECT_EQ(names(window->activePhone()->history), c.shown) << c.text.toStdString();
    }
    // A whole phone address opens at once, without a listing on the way.
    phone.reload();
    phone.setFault("list", QJsonObject{{"errors", QJsonArray{"no listing expected"}}}, 1);
    phone.save();
    window->address->setText(dcimAddress);
    window->addressGo();
    EXPECT_EQ(names(window->activePhone()->history), QStringList({"Internal shared storage", "DCIM"}));
}

// Phone addresses begin with the phone's name: one from "/" or "~" is a folder of this computer on
// a phone tab too, and a missing one is reported there without leaving the phone.
TEST_F(PhoneAddressesTest, ALocalPathTypedOnAPhoneTabOpensThatFolder) {
    TestDir elsewhere({"x/", "x/inside.txt"});
    const QString userHome = QDir::homePath();
    QDir().mkpath(userHome + "/Downloads");
    struct Case {
        QString text;
        QString opened;  // empty: the phone folder stays, with the alert
    };
    const Case cases[] = {
        {elsewhere.path("x"), elsewhere.path("x")},
        {"//" + elsewhere.path("x").mid(1) + "/", elsewhere.path("x")},
        {"~", userHome},
        {"~/Downloads", userHome + "/Downloads"},
        {"/", "/"},
        {elsewhere.path("missing"), ""},
        {"~/missing", ""},
    };
    for (const Case& c : cases) {
        AndroidBrowser& browser = showPath({"Internal shared storage", "Music"});
        const QUrl phoneFolder = window->current();
        const int historySize = int(window->tabs[window->active].history.size());
        Dialogs::clearRecords();
        window->focusAddress();
        window->address->setText(c.text);
        window->addressGo();
        settle(browser);
        if (c.opened.isEmpty()) {
            EXPECT_EQ(window->current(), phoneFolder) << c.text.toStdString();
            EXPECT_EQ(window->tabs[window->active].history.size(), historySize) << c.text.toStdString();
            ASSERT_EQ(Dialogs::records().size(), 1) << c.text.toStdString();
            EXPECT_EQ(Dialogs::records()[0].title, "Folder not found");
            EXPECT_TRUE(Dialogs::records()[0].text.endsWith("missing")) << Dialogs::records()[0].text.toStdString();
            EXPECT_NE(window->activePhone(), nullptr);
            continue;
        }
        EXPECT_TRUE(Dialogs::records().isEmpty()) << c.text.toStdString();
        EXPECT_EQ(window->current(), QUrl::fromLocalFile(c.opened)) << c.text.toStdString();
        EXPECT_EQ(window->activePhone(), nullptr) << c.text.toStdString();
        EXPECT_TRUE(window->address->isHidden());
        EXPECT_EQ(window->tabs[window->active].history.size(), historySize + 1) << c.text.toStdString();
        EXPECT_EQ(window->tabs[window->active].history.last(), window->current());
    }
    // What the local tab lists is the typed folder's.
    window->address->setText(elsewhere.path("x"));
    window->addressGo();
    ASSERT_TRUE(waitFor([&] { return window->entries.size() == 1; }));
    EXPECT_EQ(window->entries.first().name(), "inside.txt");
}

TEST_F(PhoneAddressesTest, AFolderFoundBySearchOpensPinsAndTabsWhereItLies) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    window->searchScope = 1;
    window->search->setText("Camera");
    ASSERT_TRUE(waitFor([&] { return !browser.searching; }));
    ASSERT_EQ(names(browser.items), QStringList{"Camera"});
    const QUrl where = browser.folderURL(browser.items.first());
    EXPECT_EQ(names(*PhoneLocation::decode(where)), QStringList({"Internal shared storage", "DCIM", "Camera"}));

    select(browser, {"Camera"});
    browser.pinSelection();
    EXPECT_TRUE(window->pins->contains(where));
    browser.openNewTab();
    EXPECT_EQ(window->tabs.size(), 2);
    EXPECT_EQ(window->active, 1);
    EXPECT_EQ(window->current(), where);
    AndroidBrowser& tab = *window->activePhone();
    EXPECT_NE(&tab, &browser);
    settle(tab);
    EXPECT_EQ(names(tab.items), QStringList({"a.jpg", "b.jpg", "clip.mp4"}));

    // Back in the first tab, opening the hit goes to its real place.
    window->activateTab(0);
    settle(browser);
    ASSERT_TRUE(waitFor([&] { return !browser.searching; }));
    browser.openItem(browser.items.first());
    settle(browser);
    EXPECT_EQ(names(browser.history), QStringList({"Internal shared storage", "DCIM", "Camera"}));
}

TEST_F(PhoneAddressesTest, PinningSkipsFilesAndAPathClickCancelsASearch) {
    AndroidBrowser& browser = showPath({"Internal shared storage"});
    select(browser, {"DCIM", "Music", "b"});
    browser.pinSelection();
    const auto phonePins = [&] {
        int count = 0;
        for (const QUrl& url : window->pins->urls()) count += url.scheme() == "android";
        return count;
    };
    EXPECT_EQ(phonePins(), 2);
    browser.pinSelection();
    EXPECT_EQ(phonePins(), 2) << "pinned again: nothing changes";
    EXPECT_TRUE(std::any_of(window->places.begin(), window->places.end(),
                            [](const Place& place) { return place.title == "Music"; }))
        << "the pane lists them at once";

    window->searchScope = 2;
    window->search->setText("a");
    ASSERT_TRUE(browser.searching);
    window->pathBar->clickItem(0);
    settle(browser);
    EXPECT_FALSE(browser.searching);
    EXPECT_TRUE(browser.history.isEmpty());
}

// A phone that gives its own name is called by it wherever the window names the phone: the
// pane, the path bar, the address, the tab and the window's title. Addresses typed with that
// name or with "Android USB" still open their folders.
TEST_F(PhoneAddressesTest, ThePhoneIsCalledByItsOwnName) {
    phone.setFriendlyName(QStringLiteral("Pixel 7"));
    Explorer& opened = openWindow();
    ASSERT_TRUE(waitFor([&] { return opened.androidConnected; }));
    AndroidBrowser& browser = show();
    EXPECT_EQ(opened.places.last().title, "Pixel 7");
    EXPECT_EQ(opened.places.last().url, QUrl("android://phone"));
    EXPECT_EQ(opened.pathBar->items().first().title, "Pixel 7");
    EXPECT_EQ(opened.address->text(), "Pixel 7");
    EXPECT_EQ(opened.windowTitle(), QString::fromUtf8("Pixel 7 \u2014 Tarnwell"));
    EXPECT_EQ(folderName(opened.current()), "Pixel 7") << "the tab's title";

    for (const QString& text : {QStringLiteral("Pixel 7/Internal shared storage/DCIM"),
                                QStringLiteral("Android USB/Internal shared storage/DCIM")}) {
        go(browser, QStringLiteral("Android USB"));
        go(browser, text);
        EXPECT_EQ(names(opened.activePhone()->history), QStringList({"Internal shared storage", "DCIM"}))
            << text.toStdString();
        EXPECT_EQ(opened.address->text(), "Pixel 7/Internal shared storage/DCIM");
    }
}
