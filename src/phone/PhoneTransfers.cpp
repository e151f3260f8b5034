// Copies between the computer and the phone that the browser's commands start: each wraps one
// transfer with the browser's status and lock, the window's busy flag (which keeps the window
// open and the program running until it ends) and the window's progress bar.
#include "phone/AndroidBrowser.h"

#include "explorer/Explorer.h"
#include "fileops/TransferProgressEdge.h"
#include "phone/PhoneTransfer.h"
#include "platform/PlatformNouns.h"

namespace {

// The progress of the file being copied: the bar starts again, empty, at each file.
std::function<void(double)> progressObserver(const QPointer<Explorer>& window) {
    return [window](double fraction) {
        if (!window) return;
        if (fraction == 0) window->transferProgress->begin();
        window->transferProgress->update(fraction);
    };
}

// The window's side of a transfer's start and end. The window is held on its own: it must not
// stay busy, and so unable to close, because the browser went first.
void windowStarts(const QPointer<Explorer>& window) {
    if (!window) return;
    window->beginBusy(BusyWork::transfer);
    window->transferProgress->begin();
}

void windowEnds(const QPointer<Explorer>& window) {
    if (!window) return;
    window->endBusy(BusyWork::transfer);
    window->transferProgress->finish();
}

// The start both directions share: the browser locked with `message`, the window busy, and an
// engine that reports into the window's bar.
std::shared_ptr<PhoneTransfer> startTransfer(AndroidBrowser& browser, const QString& message) {
    browser.lock(message);
    windowStarts(browser.owner);
    const std::shared_ptr<PhoneTransfer> transfer = PhoneTransfer::create();
    transfer->progress = progressObserver(browser.owner);
    return transfer;
}

}  // namespace

void AndroidBrowser::runDownload(const QList<PhoneItem>& chosen, const QUrl& folder,
                                 std::function<void(const std::optional<QString>&)> done) {
    const QPointer<Explorer> window = owner;
    const std::shared_ptr<PhoneTransfer> transfer = startTransfer(*this, QStringLiteral("Copying from phone\u2026"));
    QPointer<AndroidBrowser> weak(this);
    transfer->download(chosen, folder, [weak, window, done = std::move(done)](const std::optional<QString>& message) {
        windowEnds(window);
        if (weak) weak->unlock(message.value_or(PlatformNouns::filesCopiedToComputer));
        if (done) done(message);
    });
}

PhoneDragData::Report AndroidBrowser::dragDownloadReport() {
    const QPointer<Explorer> window = owner;
    const QPointer<AndroidBrowser> weak(this);
    // Whether this download holds the browser and its window: only while another program
    // waits for it, and only when nothing else held them first.
    const auto holding = std::make_shared<bool>(false);
    PhoneDragData::Report report;
    report.progress = progressObserver(window);
    report.waiting = [weak, window, holding] {
        if (!weak || weak->busy) return;
        *holding = true;
        weak->lock(QStringLiteral("Copying from phone\u2026"));
        if (window) window->beginBusy(BusyWork::transfer);
    };
    report.ended = [weak, window, holding](const std::optional<QString>& message, bool handedOn) {
        if (window) {
            if (*holding) window->endBusy(BusyWork::transfer);
            window->transferProgress->finish();
        }
        if (!handedOn || !weak) return;
        if (*holding || !weak->busy) weak->unlock(message.value_or(PlatformNouns::filesCopiedToComputer));
    };
    return report;
}

void AndroidBrowser::runUpload(const QList<QUrl>& urls, const PhoneItem& folder) {
    if (busy) return;
    const QPointer<Explorer> window = owner;
    const std::shared_ptr<PhoneTransfer> transfer = startTransfer(*this, QStringLiteral("Sending to phone\u2026"));
    QPointer<AndroidBrowser> weak(this);
    transfer->upload(urls, folder, [weak, window](const std::optional<QString>& message) {
        windowEnds(window);
        if (!weak) return;
        weak->unlock(message.value_or(QStringLiteral("Files sent")));
        // After a failure the listing stays: what went before it shows at the next reload.
        if (!message) weak->reload();
    });
}
