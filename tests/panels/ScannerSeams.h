#pragma once

// Stand-ins for what the size scanner cannot meet in a suite that runs as root: a folder that
// refuses to be read, and a folder slow enough to close a window while it is being read. The
// opener runs on every thread of a scan and counts the folders it was asked for.

#include <QByteArray>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "panels/PropertiesSizeScanner.h"

class ScannerSeams {
public:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        QSet<QByteArray> refused;
        QByteArray held;        // opening this folder waits until released
        bool reachedHeld = false;
        bool released = false;
        QList<QByteArray> openedAfterRelease;
        int opened = 0;
    };

    ScannerSeams() : state(std::make_shared<State>()) {
        PropertiesSizeScanner::setFolderOpener([state = state](int parent, const char* name) {
            const QByteArray base = QByteArray(name).mid(QByteArray(name).lastIndexOf('/') + 1);
            {
                std::unique_lock<std::mutex> guard(state->lock);
                ++state->opened;
                if (state->released) state->openedAfterRelease.append(base);
                if (state->refused.contains(base)) {
                    errno = EACCES;
                    return -1;
                }
                if (!state->held.isEmpty() && base == state->held) {
                    state->reachedHeld = true;
                    state->changed.notify_all();
                    state->changed.wait(guard, [&] { return state->released; });
                }
            }
            return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
    }

    ~ScannerSeams() {
        release();
        PropertiesSizeScanner::setFolderOpener({});
        PropertiesSizeScanner::setProgressInterval(std::chrono::milliseconds(250));
    }

    ScannerSeams(const ScannerSeams&) = delete;
    ScannerSeams& operator=(const ScannerSeams&) = delete;

    void refuse(const QByteArray& name) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->refused.insert(name);
    }

    void hold(const QByteArray& name) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->held = name;
    }

    // Waits (briefly) until the scan has come to the held folder.
    bool waitUntilHeld() {
        std::unique_lock<std::mutex> guard(state->lock);
        return state->changed.wait_for(guard, std::chrono::seconds(10), [&] { return state->reachedHeld; });
    }

    void release() {
        std::lock_guard<std::mutex> guard(state->lock);
        state->released = true;
        state->changed.notify_all();
    }

    QList<QByteArray> openedAfterRelease() {
        std::lock_guard<std::mutex> guard(state->lock);
        return state->openedAfterRelease;
    }

    int opened() {
        std::lock_guard<std::mutex> guard(state->lock);
        return state->opened;
    }

    static void reportEveryItem() { PropertiesSizeScanner::setProgressInterval(std::chrono::milliseconds(0)); }

private:
    std::shared_ptr<State> state;
};
