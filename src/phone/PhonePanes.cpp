// The phone tab's own details and preview panes, shown by the window's two pane switches.
#include "phone/AndroidBrowser.h"

#include <QLabel>

#include "explorer/Explorer.h"
#include "panels/ExplorerPreviewPane.h"
#include "phone/PhoneTexts.h"

void AndroidBrowser::updatePhonePreview() {
    // Every call makes every earlier preview request stale, whatever it asked for.
    const QUuid token = QUuid::createUuid();
    previewToken = token;
    Explorer* window = owner;
    if (!window) return;
    phoneDetailsHost->setVisible(window->detailsVisible);
    const QList<PhoneItem> chosen = selectedItems();
    if (chosen.isEmpty()) {
        phoneDetails->setText(QStringLiteral("Select an item to see its details."));
    } else {
        QStringList blocks;
        for (const PhoneItem& item : chosen) blocks.append(phoneDetailsBlock(item, parentsOf(item)));
        phoneDetails->setText(blocks.join(QStringLiteral("\n\n")));
    }
    phonePreview->setVisible(window->previewVisible);
    if (phonePreview->isHidden()) {
        phonePreview->clear();
        return;
    }
    if (chosen.size() != 1 || chosen.first().folder) {
        phonePreview->clear();
        return;
    }
    // The pane keeps what it shows until the copy arrives.
    QPointer<AndroidBrowser> weak(this);
    prepareMedia(Entry(chosen.first()), [weak, token](std::optional<QUrl> local) {
        if (!weak || weak->previewToken != token || !local) return;
        weak->phonePreview->update(QList<QUrl>{*local});
    });
}
