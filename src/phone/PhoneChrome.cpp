// The window's controls while a phone tab is shown: status line, item count, command buttons,
// path bar, address, title and the navigation buttons, all from the browser's state.
#include "phone/AndroidBrowser.h"

#include <QLabel>
#include <QLineEdit>

#include "chrome/ControlBuilders.h"
#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "explorer/PathBar.h"
#include "phone/PhoneLocation.h"
#include "phone/PhoneName.h"
#include "phone/PhoneTable.h"
#include "settings/FolderColors.h"

void AndroidBrowser::lock(const QString& message) {
    busy = true;
    status->setText(message);
    updateChrome();
}

void AndroidBrowser::unlock(const QString& message) {
    busy = false;
    status->setText(message);
    updateChrome();
}

void AndroidBrowser::updateChrome() {
    Explorer* window = owner;
    if (!window || window->tabs.isEmpty()) return;
    if (window->current().scheme() != QLatin1String("android")) return;
    // Only the browser of the tab on show speaks for the window: a late answer to a background
    // tab changes nothing.
    const TabState& tab = window->tabs.value(window->active, window->tabs.first());
    if (window->androidViews.value(tab.id) != this) return;

    if (window->status) window->status->setText(status->text());
    const int selected = int(table->selectedRowNumbers().size());
    if (window->countLabel)
        window->countLabel->setText(selected == 0 ? QString() : countNumber(selected) + QStringLiteral(" selected"));

    const bool folderOpen = !history.isEmpty();
    const QList<PhoneItem> selection = selectedItems();
    const bool copyable = canCopyFiles();
    if (window->phoneSendButton) window->phoneSendButton->setEnabled(!busy && folderOpen);
    if (window->phoneSaveButton) window->phoneSaveButton->setEnabled(copyable);
    auto setEnabled = [window](const char* key, bool enabled) {
        if (FlatButton* button = window->actionButtons.value(key)) button->setEnabled(enabled);
    };
    setEnabled("copy", copyable);
    setEnabled("paste", canPasteFiles());
    setEnabled("rename", !busy && folderOpen && selection.size() == 1);
    setEnabled("trash", !busy && folderOpen && !selection.isEmpty());
    if (FlatButton* trash = window->actionButtons.value("trash"))
        setPlainToolTip(trash, QStringLiteral("Delete permanently from phone"));
    setEnabled("new", !busy && folderOpen);
    setEnabled("cut", copyable);
    if (FlatButton* pin = window->actionButtons.value("pin")) {
        pin->setEnabled(!busy && !window->pinTargets().isEmpty());
        pin->setTitle(window->pinActionTitle().startsWith(QLatin1String("Unpin")) ? QStringLiteral("Unpin")
                                                                                   : QStringLiteral("Pin folder"));
    }

    QStringList names{PhoneName::shown()};
    for (const PhoneItem& folder : std::as_const(history)) names.append(folder.name);
    // The items carry no address: a click goes back to the browser by its position. Each wears
    // the icon of the folder it stands for, its colour included.
    QList<PathBarItem> path;
    for (int i = 0; i < names.size(); ++i)
        path.append({names[i], QUrl(), FolderColors::shared().icon(PhoneLocation::url(history.mid(0, i)))});
    window->pathBar->setItems(path);
    // What the user is typing in the address box stays; editing starts from this text anyway.
    if (window->address->isHidden()) window->address->setText(names.join(QLatin1Char('/')));
    window->setWindowTitle((history.isEmpty() ? PhoneName::shown() : history.last().name) +
                           QStringLiteral(" \u2014 Tarnwell"));
    if (window->forwardButton) window->forwardButton->setEnabled(tab.index < tab.history.size() - 1);
    if (window->backButton) window->backButton->setEnabled(tab.index > 0);
    if (window->upButton) window->upButton->setEnabled(folderOpen);
}
