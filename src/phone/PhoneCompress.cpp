// Compress on the phone: the phone makes no archives, so the selection comes down into a new
// private folder, the window's zip service packs it there, and the archive goes back into the
// phone folder that was shown when the command started. The work folder stays behind.
#include "phone/AndroidBrowser.h"

#include "fileops/ExplorerCompression.h"
#include "phone/PhoneWorkFolders.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"

void AndroidBrowser::compressPhone() {
    const QList<PhoneItem> chosen = selectedItems();
    if (busy || chosen.isEmpty() || history.isEmpty()) return;
    const PhoneItem target = history.last();
    const PhoneWorkFolder made = makePhoneWorkFolder(QStringLiteral("Tarnwell-Compress-"));
    if (made.error) {
        unlock(made.error->message);
        return;
    }
    const QUrl folder = made.url;
    QPointer<AndroidBrowser> weak(this);
    runDownload(chosen, folder, [weak, chosen, folder, target](const std::optional<QString>& message) {
        if (!weak) return;
        if (message) {
            weak->unlock(*message);
            return;
        }
        // Locked again in the same turn as the download's end: no other command gets between.
        weak->lock(QStringLiteral("Compressing\u2026"));
        QList<QUrl> copies;
        for (const PhoneItem& item : chosen) copies.append(childURL(folder, item.name.toUtf8()));
        Dispatch::onPool([weak, copies, target] {
            const ExplorerCompression::Outcome outcome = ExplorerCompression::createArchive(copies);
            Dispatch::onMain([weak, outcome, target] {
                if (!weak) return;
                if (!outcome.archive) {
                    weak->unlock(outcome.error ? outcome.error->message : QString());
                    return;
                }
                weak->unlock(QStringLiteral("Sending archive\u2026"));
                weak->upload({*outcome.archive}, target);
            });
        });
    });
}
