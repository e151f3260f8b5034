// The reading side of the properties window: one background operation reads the facts of the
// items and then measures them, handing every result to the main thread, where it is written
// into the window unless the window has closed meanwhile.
#include <QLabel>

#include "chrome/ControlBuilders.h"
#include "chrome/BusyIndicator.h"
#include "panels/PropertiesSizeScanner.h"
#include "panels/PropertiesTexts.h"
#include "panels/PropertiesWindow.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"

namespace {

// The controller as the background operation reaches it. The pointer is read only on the main
// thread; the operation merely carries the relay along into what it posts there.
struct Relay {
    QPointer<PropertiesWindowController> controller;
};

void post(const std::shared_ptr<const Relay>& relay, std::function<void(PropertiesWindowController*)> work) {
    Dispatch::onMain([relay, work = std::move(work)] {
        if (relay->controller) work(relay->controller);
    });
}

void readAndMeasure(const Dispatch::WorkItem& operation, const std::shared_ptr<const Relay>& relay,
                    const QList<QUrl>& urls) {
    QList<PropertiesFileFacts> facts;
    facts.reserve(urls.size());
    for (const QUrl& url : urls) {
        if (operation.isCancelled()) return;
        facts.append(PropertiesFileFacts::read(url));
    }
    if (operation.isCancelled()) return;
    // Which application opens a single file: the desktop may look into the file to tell its
    // type, so it is asked here rather than on the main thread.
    std::optional<QString> application;
    if (facts.size() == 1 && !facts.first().isDirectory && !facts.first().error) {
        if (const auto found = Workspace::defaultApplication(urls.first())) application = found->name;
    }
    // A single item's icon is that of what it is, or of what it leads to when it is a link.
    std::optional<FileFacts> shown;
    if (urls.size() == 1) shown = fm.facts(urls.first());
    if (operation.isCancelled()) return;
    post(relay, [facts, application, shown](PropertiesWindowController* controller) {
        controller->showItemIcon(shown);
        controller->applyFacts(facts, application);
    });

    const PropertiesSizeSummary summary = PropertiesSizeScanner::scan(
        urls, [&operation] { return operation.isCancelled(); },
        [&relay](const PropertiesSizeSummary& running) {
            post(relay, [running](PropertiesWindowController* controller) { controller->applySize(running, false); });
        });
    if (operation.isCancelled() || summary.cancelled) return;
    post(relay, [summary](PropertiesWindowController* controller) { controller->applySize(summary, true); });
}

}  // namespace

PropertiesWindowController::~PropertiesWindowController() {
    if (scanOperation) scanOperation->cancel();
    // The queue waits for its running operation when it goes. That operation stops at its next
    // check, but a check can sit behind a stat on a slow network mount, so the wait happens on
    // the shared pool and never holds up the main thread.
    std::shared_ptr<Dispatch::SerialQueue> queue(std::move(scanQueue));
    Dispatch::onPool([queue] {});
}

void PropertiesWindowController::beginReading() {
    progress->startAnimation();
    auto relay = std::make_shared<Relay>();
    relay->controller = this;
    scanOperation = std::make_shared<Dispatch::WorkItem>(
        [relay = std::shared_ptr<const Relay>(relay), urls = urls](const Dispatch::WorkItem& operation) {
            readAndMeasure(operation, relay, urls);
        });
    scanQueue->async([operation = scanOperation] { operation->run(); });
}

void PropertiesWindowController::windowWillClose() {
    if (windowClosed) return;
    windowClosed = true;
    if (scanOperation) scanOperation->cancel();
    progress->stopAnimation();
    if (onClose) onClose(this);
}

void PropertiesWindowController::set(const QString& key, const QString& value) {
    PropertiesText* field = fields.value(key);
    if (!field) return;
    field->setText(value);
    setPlainToolTip(field, value);
}

void PropertiesWindowController::applyFacts(const QList<PropertiesFileFacts>& facts,
                                            const std::optional<QString>& defaultApplication) {
    if (windowClosed) return;
    const auto each = [&facts](const std::function<QString(const PropertiesFileFacts&)>& textOf) {
        QStringList texts;
        for (const PropertiesFileFacts& item : facts) texts.append(textOf(item));
        return PropertiesTexts::shared(texts);
    };
    set(QStringLiteral("type"), each([](const PropertiesFileFacts& item) { return item.kind; }));
    set(QStringLiteral("location"), each([](const PropertiesFileFacts& item) { return PropertiesTexts::location(item.url); }));
    set(QStringLiteral("created"), each([](const PropertiesFileFacts& item) { return PropertiesTexts::date(item.created); }));
    set(QStringLiteral("modified"), each([](const PropertiesFileFacts& item) { return PropertiesTexts::date(item.modified); }));
    set(QStringLiteral("accessed"), each([](const PropertiesFileFacts& item) { return PropertiesTexts::date(item.accessed); }));
    set(QStringLiteral("owner"), each([](const PropertiesFileFacts& item) { return item.owner; }));
    set(QStringLiteral("group"), each([](const PropertiesFileFacts& item) { return item.group; }));
    set(QStringLiteral("permissions"), each(PropertiesTexts::permissions));
    set(QStringLiteral("target"), each(PropertiesTexts::linkTarget));
    set(QStringLiteral("access"), each(PropertiesTexts::access));
    set(QStringLiteral("attributes"), each(PropertiesTexts::attributes));
    set(QStringLiteral("opens"), PropertiesTexts::opensWith(facts, defaultApplication));
}

void PropertiesWindowController::applySize(const PropertiesSizeSummary& summary, bool finished) {
    if (windowClosed) return;
    set(QStringLiteral("size"), PropertiesTexts::size(summary));
    set(QStringLiteral("allocated"), PropertiesTexts::allocated(summary));
    set(QStringLiteral("contains"), PropertiesTexts::contains(summary));
    if (finished) {
        progress->stopAnimation();
        progress->hide();
    }
    scanStatus->setText(PropertiesTexts::scanStatus(summary, finished));
}
