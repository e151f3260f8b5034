#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <utility>

#include "platform/Dispatch.h"

// Background work on files, merged by key: callers asking for a key whose job is queued or
// running join it, at most `limit` jobs run at a time in the order they were asked for, and
// every caller hears the one result on the main thread, in the order it asked. Used from the
// main thread only. The owner lives as long as the process (the media services are never torn
// down), so a job in flight can always report back.
template <typename Result>
class PendingWork {
public:
    using Completion = std::function<void(const Result&)>;

    explicit PendingWork(int limit) : limit(limit) {}

    // The work one job does, on a background thread.
    std::function<Result(const QUrl&)> work;
    // Runs on the main thread when a job has ended, before its callers hear the result.
    std::function<void(const QString& key, const Result& result)> finished;

    // Whether the key's job is queued or running.
    bool contains(const QString& key) const { return waiting.contains(key); }

    // Joins the key's job, or queues a new one for `url`.
    void add(const QString& key, const QUrl& url, Completion completion) {
        auto found = waiting.find(key);
        if (found != waiting.end()) {
            found->append(std::move(completion));
            return;
        }
        waiting.insert(key, QList<Completion>{std::move(completion)});
        jobs.emplace_back(key, url);
        pump();
    }

    int running() const { return active; }
    int queued() const { return int(jobs.size()); }

private:
    void pump() {
        while (active < limit && !jobs.empty()) {
            auto [key, url] = std::move(jobs.front());
            jobs.pop_front();
            ++active;
            Dispatch::onPool([this, key, url, job = work] {
                Result result = job(url);
                Dispatch::onMain([this, key, result = std::move(result)] { finish(key, result); });
            });
        }
    }

    void finish(const QString& key, const Result& result) {
        if (finished) finished(key, result);
        const QList<Completion> callers = waiting.take(key);
        --active;
        for (const Completion& completion : callers) completion(result);
        pump();
    }

    const int limit;
    QHash<QString, QList<Completion>> waiting;
    std::deque<std::pair<QString, QUrl>> jobs;
    int active = 0;
};
