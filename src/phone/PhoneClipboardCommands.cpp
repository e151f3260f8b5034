// Copy and paste on a phone tab. Copy brings the selection down into a new private folder and
// only then puts the local copies on the clipboard, so whatever takes them finds whole files;
// paste moves phone items that were cut, or sends the computer's files into the folder shown.
#include "phone/AndroidBrowser.h"

#include <QClipboard>
#include <QGuiApplication>

#include "explorer/CountText.h"
#include "phone/PhoneClipboard.h"
#include "phone/PhoneNames.h"
#include "phone/PhoneWorkFolders.h"
#include "platform/NativePath.h"
#include "platform/Pasteboard.h"

void AndroidBrowser::copyFiles() {
    if (!canCopyFiles()) return;
    const QList<PhoneItem> chosen = selectedItems();
    const PhoneWorkFolder made = makePhoneWorkFolder(QStringLiteral("Tarnwell-Clipboard-"));
    if (made.error) {
        unlock(made.error->message);
        return;
    }
    QList<QUrl> copies;
    // A name that cannot stand in the folder stops the download before the clipboard is touched.
    for (const PhoneItem& item : chosen) copies.append(childURL(made.url, item.name.toUtf8()));
    copyCompletion = [copies] { Pasteboard::general().writeFileUrls(copies); };
    download(chosen, made.url);
}

void AndroidBrowser::download(const QList<PhoneItem>& chosen, const QUrl& folder) {
    // Taken now: a pending step runs at most once, and only after the download that follows it.
    std::function<void()> pending = std::move(copyCompletion);
    copyCompletion = nullptr;
    const QPointer<AndroidBrowser> weak(this);
    runDownload(chosen, folder, [weak, pending, count = chosen.size()](const std::optional<QString>& message) {
        if (message || !pending) return;
        pending();
        // A copy's items wait for a paste in a folder of the program's own, which the user never
        // chose: "copied to this computer" would send them looking for it.
        if (weak) weak->unlock(itemCount(count) + QStringLiteral(" ready to paste"));
    });
}

void AndroidBrowser::pasteFiles() {
    if (!canPasteFiles() || history.isEmpty()) return;
    const PhoneItem target = history.last();
    // Cut phone items come first: they move on the phone, and no local file goes with them.
    const QList<PhoneItem> cut = PhoneClipboard::read(QGuiApplication::clipboard()->mimeData());
    if (!cut.isEmpty()) {
        moveItems(cut, target, history);
        return;
    }
    const QList<QUrl> files = clipboardFiles();
    if (clashesWithRows(files, items)) {
        unlock(QStringLiteral("A file with that name already exists. Rename it before pasting."));
        return;
    }
    upload(files, target);
}

void AndroidBrowser::upload(const QList<QUrl>& urls, const PhoneItem& folder) { runUpload(urls, folder); }
