// Phone folders as addresses: moving the window to a folder, typed addresses, a folder in a
// new tab and pins of phone folders.
#include "phone/AndroidBrowser.h"

#include "explorer/Explorer.h"
#include "navpane/PinnedStore.h"
#include "phone/PhoneBridge.h"
#include "phone/PhoneLocation.h"
#include "phone/PhoneTexts.h"

// Turns folder paths into addresses and typed text back into folder paths. A typed address that
// decodes goes straight to go(); other text is walked name by name by resolveStep(), one phone
// listing per level, before go() navigates the window. New tabs and pins take their addresses from
// folderURL(), so a search hit gets its own parents rather than the folder on show.
QUrl AndroidBrowser::folderURL(const PhoneItem& item) const { return PhoneLocation::url(pathTo(item)); }

void AndroidBrowser::go(const QList<PhoneItem>& folders) {
    // A running search keeps `busy` set, so it must be stopped before the test below or it would
    // block the navigation.
    stopSearch();
    if (busy || !owner) return;
    owner->navigate(PhoneLocation::url(folders), true);
}

void AndroidBrowser::resolveAddress(const QString& text) {
    if (busy) return;
    // The scheme as typed: the URL class would lower-case "Android:".
    const QUrl typed(text);
    if (text.startsWith(QLatin1String("android:")) && typed.isValid() && typed.scheme() == QLatin1String("android")) {
        if (const std::optional<QList<PhoneItem>> folders = PhoneLocation::decode(typed)) {
            go(*folders);
            return;
        }
    }
    lock(QStringLiteral("Finding folder\u2026"));
    resolveStep({}, phoneAddressNames(text));
}

// With names "A" and "B", the first request is empty and lists the storages; once "A" matches, its
// storage and folder ids list the next level for "B". No names left means the walk has arrived.
void AndroidBrowser::resolveStep(const QList<PhoneItem>& reached, QStringList names) {
    if (names.isEmpty()) {
        // The lock has to go first, because go() does nothing while the browser is busy.
        unlock(QStringLiteral("Ready"));
        go(reached);
        return;
    }
    QStringList request;
    if (!reached.isEmpty())
        request = {QString::number(reached.last().storage), QString::number(reached.last().id)};
    // The walk keeps the browser alive until it ends: it must unlock what it locked.
    QPointer<AndroidBrowser> weak(this);
    PhoneBridge::run(request, {}, [weak, reached, names](const PhoneReply& reply) {
        if (!weak) return;
        const QString sought = names.first();
        if (!reply.error) {
            for (const PhoneItem& item : reply.items.value_or(QList<PhoneItem>())) {
                // Names must match exactly, case included, and the first matching folder wins.
                if (!item.folder || item.name != sought) continue;
                QList<PhoneItem> deeper = reached;
                deeper.append(item);
                weak->resolveStep(deeper, names.mid(1));
                return;
            }
        }
        weak->unlock(reply.error ? *reply.error : QStringLiteral("Folder not found: ") + sought);
    });
}

void AndroidBrowser::openNewTab() {
    Explorer* window = owner;
    const QList<PhoneItem> chosen = selectedItems();
    if (!window || chosen.size() != 1 || !chosen.first().folder) return;
    const QUrl url = folderURL(chosen.first());
    window->tabs.append(TabState(url, {url}, 0));
    window->activateTab(int(window->tabs.size()) - 1);
}

void AndroidBrowser::pinSelection() {
    Explorer* window = owner;
    if (!window) return;
    // Files in a mixed selection are passed over.
    for (const PhoneItem& item : selectedItems())
        if (item.folder) window->pins->pin(folderURL(item));
    window->setupPlaces();
    window->updateActionState();
}
