#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

#include "explorer/Entry.h"

namespace Dispatch {
class WorkItem;
}

// The name search of one window: the current folder with all its subfolders, or the whole
// computer. One search runs at a time; it starts after a short pause, so while the user types
// only the last text is searched. Each search carries a generation token and every step checks
// it, so the results of a superseded or cancelled search never reach the window.
class ExplorerSearch : public QObject {
    Q_OBJECT
public:
    // The final rows of a search and the note naming its kind.
    using Completion = std::function<void(const QList<Entry>& rows, const QString& note)>;
    // Rows found so far while the search runs; the completion still hands over all of them.
    using Batch = std::function<void(const QList<Entry>& rows)>;

    static constexpr int pauseMilliseconds = 300;

    explicit ExplorerSearch(QObject* parent = nullptr);
    ~ExplorerSearch() override;

    // `text` as typed (callers pass it only when not empty); `folder` the root of a walk (unused
    // for the whole computer); `hidden` whether dot-named items may appear.
    void start(const QString& text, const QUrl& folder, bool wholeComputer, bool hidden, Completion completion,
               Batch batch = {});
    // Makes the running search, if any, stale. Safe when nothing runs.
    void cancel();

    QUuid generation() const;

    // How often rows found so far are handed over while a search runs, in milliseconds.
    int batchMilliseconds = 250;

private:
    // Shared with the background work, which outlives neither its usefulness nor its memory:
    // `generation` is read and written on the main thread only; `serial` changes with it and
    // is what the walk polls, so the walk never waits on the main thread.
    struct State {
        QUuid generation = QUuid::createUuid();
        std::atomic<quint64> serial{0};
    };
    struct Token {
        QUuid generation;
        quint64 serial = 0;
    };

    void run(const Token& token, const QString& text, const QByteArray& folder, bool wholeComputer, bool hidden,
             int batchInterval, const Completion& completion, const Batch& batch);

    std::shared_ptr<State> state;
    std::shared_ptr<Dispatch::WorkItem> work;
};

// The kinds of search as the status line names them.
namespace SearchNotes {
QString folder();
QString folderUnavailable();
QString wholeComputer();
QString unavailable();
}  // namespace SearchNotes
