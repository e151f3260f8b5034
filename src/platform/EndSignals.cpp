#include "platform/EndSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "platform/Dispatch.h"

namespace {

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// What the handler may read: set once, before the first handler is in place.
std::atomic<pid_t> handlingProcess{0};
std::atomic<int> wakeDescriptor{-1};
std::atomic_bool requested{false};

struct Ending {
    std::mutex lock;
    std::vector<std::function<void()>> work;
    int wake[2] = {-1, -1};
    Dispatch::SerialQueue thread;  // never waited for: its one job waits for good
};

// Never destroyed: a request may come while the program ends.
Ending* ending = nullptr;

// Ends the program by `signal` as its default action does. Only calls that are safe in a
// signal handler.
void endBy(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

// The handler wakes the ending thread and does nothing else; allocation, locks and file-system
// calls have no place here, as the thread it interrupts may be in the middle of one.
void requestEnd(int signal) {
    const int saved = errno;
    // A forked copy of the program has the handler but not the thread that would do the work,
    // and a second request does not wait for the first one's.
    if (::getpid() != handlingProcess.load() || requested.exchange(true)) {
        endBy(signal);
    } else {
        const unsigned char number = static_cast<unsigned char>(signal);
        if (::write(wakeDescriptor.load(), &number, 1) != 1) endBy(signal);
    }
    errno = saved;
}

void waitForRequest(int wake) {
    unsigned char number = 0;
    ssize_t got;
    do {
        got = ::read(wake, &number, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) return;
    std::vector<std::function<void()>> work;
    {
        const std::lock_guard<std::mutex> hold(ending->lock);
        work = ending->work;
    }
    for (const std::function<void()>& step : work) step();
    endBy(number);
}

void setUp() {
    auto* made = new Ending;
    if (::pipe2(made->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        delete made;
        return;
    }
    // Only the handler's end must never wait.
    ::fcntl(made->wake[0], F_SETFL, ::fcntl(made->wake[0], F_GETFL) & ~O_NONBLOCK);
    ending = made;
    wakeDescriptor = made->wake[1];
    handlingProcess = ::getpid();
    made->thread.async([wake = made->wake[0]] { waitForRequest(wake); });

    struct sigaction handled {};
    handled.sa_handler = &requestEnd;
    handled.sa_flags = SA_RESTART;
    sigemptyset(&handled.sa_mask);
    for (const int signal : endingSignals) sigaddset(&handled.sa_mask, signal);
    for (const int signal : endingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        const bool byDefault = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
        if (byDefault) ::sigaction(signal, &handled, nullptr);
    }
}

}  // namespace

namespace EndSignals {

void beforeEnding(std::function<void()> work) {
    static std::once_flag once;
    std::call_once(once, setUp);
    if (!ending) return;
    const std::lock_guard<std::mutex> hold(ending->lock);
    ending->work.push_back(std::move(work));
}

}  // namespace EndSignals
