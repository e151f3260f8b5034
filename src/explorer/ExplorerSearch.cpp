#include "explorer/ExplorerSearch.h"

#include <QElapsedTimer>
#include <QPointer>

#include "platform/Dispatch.h"
#include "platform/IndexedSearch.h"
#include "platform/NameSearch.h"
#include "platform/NativePath.h"
#include "platform/PlatformNouns.h"

namespace SearchNotes {
QString folder() { return QStringLiteral("Folder + subfolders"); }
QString folderUnavailable() { return QStringLiteral("Folder + subfolders · some locations unavailable"); }
QString wholeComputer() { return PlatformNouns::thisComputerIndexedNote; }
QString unavailable() { return QStringLiteral("Search unavailable"); }
}  // namespace SearchNotes

ExplorerSearch::ExplorerSearch(QObject* parent) : QObject(parent), state(std::make_shared<State>()) {}

// A closed window's search ends with it: its walk stops at the next item and nothing is delivered.
ExplorerSearch::~ExplorerSearch() { cancel(); }

QUuid ExplorerSearch::generation() const { return state->generation; }

void ExplorerSearch::cancel() {
    state->generation = QUuid::createUuid();
    state->serial.fetch_add(1);
    if (work) {
        work->cancel();
        work.reset();
    }
}

void ExplorerSearch::start(const QString& text, const QUrl& folder, bool wholeComputer, bool hidden,
                           Completion completion, Batch batch) {
    cancel();
    const Token token{state->generation, state->serial.load()};
    const std::shared_ptr<State> shared = state;
    const QByteArray root = nativePath(folder);
    QPointer<ExplorerSearch> weak(this);
    work = std::make_shared<Dispatch::WorkItem>(
        [weak, shared, token, text, root, wholeComputer, hidden, completion, batch](const Dispatch::WorkItem&) {
            if (!weak || shared->generation != token.generation) return;
            weak->run(token, text, root, wholeComputer, hidden, weak->batchMilliseconds, completion, batch);
        });
    const std::shared_ptr<Dispatch::WorkItem> item = work;
    Dispatch::afterOnMain(pauseMilliseconds, [item] { item->run(); });
}

namespace {

QList<Entry> entriesFor(const QList<QByteArray>& paths) {
    QList<Entry> rows;
    rows.reserve(paths.size());
    for (const QByteArray& path : paths) rows.append(Entry(urlFromNativePath(path)));
    return rows;
}

}  // namespace

void ExplorerSearch::run(const Token& token, const QString& text, const QByteArray& root, bool wholeComputer, bool hidden,
                         int batchInterval, const Completion& completion, const Batch& batch) {
    const std::shared_ptr<State> shared = state;
    Dispatch::onPool([shared, token, text, root, wholeComputer, hidden, batchInterval, completion, batch] {
        auto stale = [&shared, &token] { return shared->serial.load(std::memory_order_relaxed) != token.serial; };
        // Hands rows to the main thread, where the generation decides whether they still count.
        auto toMain = [&shared, &token](std::function<void()> deliver) {
            Dispatch::onMain([shared, generation = token.generation, deliver = std::move(deliver)] {
                if (shared->generation == generation) deliver();
            });
        };

        QList<Entry> all;
        QList<QByteArray> pending;
        QElapsedTimer sinceBatch;
        sinceBatch.start();
        auto flush = [&] {
            if (pending.isEmpty()) return;
            const QList<Entry> rows = entriesFor(pending);
            pending.clear();
            all += rows;
            if (batch) toMain([batch, rows] { batch(rows); });
            sinceBatch.restart();
        };
        // The walk of a folder already leaves out dot-named items below it; index hits are
        // filtered here the same way, counting only what lies below the searched place.
        const QByteArray hiddenRoot = wholeComputer ? QByteArray("/") : root;
        auto found = [&](const QByteArray& path) {
            if (!hidden && NameSearch::hasHiddenComponentBelow(path, hiddenRoot)) return;
            pending.append(path);
            if (sinceBatch.elapsed() >= batchInterval) flush();
        };

        QString note;
        if (wholeComputer) {
            const IndexedSearch::Outcome outcome = IndexedSearch::find(text, hidden, stale, found);
            if (outcome.cancelled || stale()) return;
            if (!outcome.started) {
                toMain([completion] { completion({}, SearchNotes::unavailable()); });
                return;
            }
            note = SearchNotes::wholeComputer();
        } else {
            NameSearch::WalkOptions options;
            options.hidden = hidden;
            const NameSearch::WalkOutcome outcome = NameSearch::walk(root, NameSearch::Matcher(text), options, stale, found);
            if (outcome.cancelled) return;
            note = outcome.unavailable ? SearchNotes::folderUnavailable() : SearchNotes::folder();
        }
        // The last rows are built here rather than batched, so the completion has them all.
        all += entriesFor(pending);
        pending.clear();
        if (stale()) return;
        toMain([completion, all = std::move(all), note] { completion(all, note); });
    });
}
