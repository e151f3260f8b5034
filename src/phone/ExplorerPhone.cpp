// Where a window meets the phone: the browser of the active phone tab, the check for an
// attached phone, and the window's commands that the browser takes over on a phone tab.
#include "explorer/Explorer.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <atomic>

#include "explorer/FileTable.h"
#include "explorer/FolderName.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneBridge.h"
#include "phone/PhoneLocation.h"
#include "phone/PhoneName.h"
#include "phone/PhoneTable.h"
#include "platform/Dispatch.h"

namespace {

// Ties each tab's id to one phone browser and passes window commands on to it. Commands that go
// through activePhone() act only while the active tab shows a phone address, and their false or
// empty result tells the caller that no phone browser took the command. Sending, saving and
// phoneRefusesMove() use tabBrowser() instead, so they still reach the browser after its tab has
// moved to a local folder. openAndroid() makes or finds the browser and puts it into phoneHost,
// while watchAndroid() keeps androidConnected up to date through a chain of scans.
std::atomic<int> presenceInterval{8000};

bool isPhone(const QUrl& url) { return url.scheme() == QLatin1String("android"); }

// The browser the active tab made, if any, whatever the tab shows now.
AndroidBrowser* tabBrowser(const Explorer& window) {
    // The fallback tabs.first() is evaluated even when `active` is in range, so an empty list has
    // to be turned away first.
    if (window.tabs.isEmpty()) return nullptr;
    return window.androidViews.value(window.tabs.value(window.active, window.tabs.first()).id);
}

}  // namespace

int PhonePresence::intervalMilliseconds() { return presenceInterval; }
// A negative wait becomes 0. The value is read when a scan is answered, so a wait already running
// keeps its old length.
void PhonePresence::setIntervalMilliseconds(int milliseconds) { presenceInterval = std::max(0, milliseconds); }

void Explorer::openAndroid() {
    const QUuid id = tabs.value(active, tabs.first()).id;
    AndroidBrowser* browser = androidViews.value(id);
    if (!browser) {
        browser = new AndroidBrowser;
        // The window keeps every browser it made; one not on show waits hidden beside its host.
        browser->setParent(this);
        browser->hide();
        androidViews.insert(id, browser);
    }
    // findChildren() returns a list of its own, so moving browsers out of the host does not
    // disturb the loop.
    for (AndroidBrowser* shown : phoneHost->findChildren<AndroidBrowser*>(Qt::FindDirectChildrenOnly)) {
        if (shown == browser) continue;
        shown->hide();
        shown->setParent(this);
    }
    // An address that does not decode gives an empty history, which is the phone's root.
    browser->history = PhoneLocation::decode(current()).value_or(QList<PhoneItem>());
    browser->configureLikeExplorer(this);
    auto* hostLayout = qobject_cast<QVBoxLayout*>(phoneHost->layout());
    if (!hostLayout) {
        hostLayout = new QVBoxLayout(phoneHost);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        hostLayout->setSpacing(0);
    }
    if (browser->parentWidget() != phoneHost) {
        browser->setParent(phoneHost);
        hostLayout->addWidget(browser);
    }
    // Qt hides a widget whenever its parent is set, so the browser has to be shown again after the
    // move into the host.
    browser->show();
    phoneHost->show();
    browser->applyViewMode(true);
    browser->reload();
}

// Each answer schedules the next scan, so one call keeps asking until the window is gone, and a
// second call would add a second chain. With the 8 s interval, a scan answered after 3 s is
// followed by the next one 11 s after it was requested.
void Explorer::watchAndroid() {
    QPointer<Explorer> weak(this);
    PhoneBridge::run({QStringLiteral("scan")}, {}, [weak](const PhoneReply& reply) {
        if (!weak) return;
        // phonewire answers "scan" without opening the phone: a phone on the bus counts.
        const bool attached = !reply.error;
        // The places are rebuilt only when the phone comes or goes, not after every scan.
        if (attached != weak->androidConnected) {
            weak->androidConnected = attached;
            weak->setupPlaces();
        }
        // The period runs from each answer, so a busy helper stretches it instead of piling up
        // requests.
        Dispatch::afterOnMain(PhonePresence::intervalMilliseconds(), [weak] {
            if (weak) weak->watchAndroid();
        });
    });
}

void Explorer::showPhoneName() {
    if (androidConnected) setupPlaces();
    rebuildTabs();
    if (!isPhone(current())) return;
    if (AndroidBrowser* browser = activePhone()) browser->updateChrome();
    else setWindowTitle(folderName(current()) + QStringLiteral(" \u2014 Tarnwell"));
}

void Explorer::sendToAndroid() {
    if (AndroidBrowser* browser = tabBrowser(*this)) browser->sendFiles();
}

void Explorer::saveFromAndroid() {
    if (AndroidBrowser* browser = tabBrowser(*this)) browser->saveFiles();
}

AndroidBrowser* Explorer::activePhone() const {
    if (tabs.isEmpty() || !isPhone(current())) return nullptr;
    return tabBrowser(*this);
}

void Explorer::updatePhoneChrome() {
    if (AndroidBrowser* browser = activePhone()) browser->updateChrome();
}

// A search also holds the browser busy, but stopSearch() can end it at once, so it does not stand
// in the way of a move.
bool Explorer::phoneRefusesMove() const {
    const AndroidBrowser* browser = tabBrowser(*this);
    return browser && browser->busy && !browser->searching;
}

// Joins the phone's shown name and the folder names: a history of "Storage" and "Music" gives the
// name followed by "/Storage/Music", and an empty history the name alone.
std::optional<QString> Explorer::phoneAddressText() const {
    const AndroidBrowser* browser = activePhone();
    if (!browser) return std::nullopt;
    QStringList names{PhoneName::shown()};
    for (const PhoneItem& folder : browser->history) names.append(folder.name);
    return names.join(QLatin1Char('/'));
}

bool Explorer::phoneResolveAddress(const QString& text) {
    AndroidBrowser* browser = activePhone();
    if (!browser) return false;
    browser->resolveAddress(text);
    return true;
}

bool Explorer::phonePathClicked(int itemIndex) {
    AndroidBrowser* browser = activePhone();
    if (!browser) return false;
    // Index 0 is the phone itself and index N the Nth folder of the history: with three folders, 2
    // keeps the first two. An index outside the path goes nowhere, yet the click still counts as
    // taken.
    if (itemIndex >= 0 && itemIndex <= browser->history.size()) browser->go(browser->history.mid(0, itemIndex));
    return true;
}

bool Explorer::phoneApplySearch() {
    AndroidBrowser* browser = activePhone();
    if (!browser) return false;
    browser->applySearch();
    return true;
}

bool Explorer::phoneBack() {
    AndroidBrowser* browser = activePhone();
    if (!browser) return false;
    browser->back();
    return true;
}

bool Explorer::phoneToggleDetails() {
    AndroidBrowser* browser = activePhone();
    if (!browser) return false;
    detailsVisible = !detailsVisible;
    // Opening the details closes the preview, but closing the details does not bring the preview
    // back.
    if (detailsVisible) previewVisible = false;
    browser->updatePhonePreview();
    updateActionState();
    return true;
}

bool Explorer::phoneSetRowHeight(int height) {
    AndroidBrowser* browser = activePhone();
    if (!browser) return false;
    browser->table->setRowHeight(height);
    return true;
}
