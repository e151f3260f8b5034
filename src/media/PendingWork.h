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
//
// A job may first try a quicker answer (`quick`, such as a copy kept on disk), up to
// `quickLimit` of them at a time. A job it answers ends there; the others go on to `work`,
// still started in the order they were asked for and never more than `limit` at once.
template <typename Result>
class PendingWork {
public:
    using Completion = std::function<void(const Result&)>;

    explicit PendingWork(int limit) : limit(limit) {}

    // The work one job does, on a background thread.
    std::function<Result(const QUrl&)> work;
    // The quicker try, on a background thread: true when it has set the result.
    std::function<bool(const QUrl&, Result&)> quick;
    int quickLimit = 0;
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
        jobs.push_back(Job{key, url, quick && quickLimit > 0 ? Stage::toTry : Stage::ready});
        pump();
    }

    int running() const { return active; }
    int queued() const { return int(jobs.size()); }

private:
    enum class Stage { toTry, trying, ready, answered };
    struct Job {
        QString key;
        QUrl url;
        Stage stage;
    };

    void pump() {
        // Quick tries in the order asked; they may end in any order.
        for (Job& job : jobs) {
            if (quickActive >= quickLimit) break;
            if (job.stage != Stage::toTry) continue;
            job.stage = Stage::trying;
            ++quickActive;
            Dispatch::onPool([this, key = job.key, url = job.url, attempt = quick] {
                Result result{};
                const bool answered = attempt(url, result);
                Dispatch::onMain([this, key, answered, result = std::move(result)] { tried(key, answered, result); });
            });
        }
        // Work starts only at the front, so it starts in the order asked even when a later
        // job's quick try ended first.
        while (!jobs.empty() && (jobs.front().stage == Stage::answered || (jobs.front().stage == Stage::ready && active < limit))) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            if (job.stage == Stage::answered) continue;
            ++active;
            Dispatch::onPool([this, key = job.key, url = job.url, task = work] {
                Result result = task(url);
                Dispatch::onMain([this, key, result = std::move(result)] {
                    --active;
                    finish(key, result);
                });
            });
        }
    }

    void tried(const QString& key, bool answered, const Result& result) {
        --quickActive;
        for (Job& job : jobs)
            if (job.key == key && job.stage == Stage::trying) {
                job.stage = answered ? Stage::answered : Stage::ready;
                break;
            }
        if (answered) finish(key, result);
        else pump();
    }

    void finish(const QString& key, const Result& result) {
        if (finished) finished(key, result);
        const QList<Completion> callers = waiting.take(key);
        for (const Completion& completion : callers) completion(result);
        pump();
    }

    const int limit;
    QHash<QString, QList<Completion>> waiting;
    std::deque<Job> jobs;
    int active = 0;
    int quickActive = 0;
};
