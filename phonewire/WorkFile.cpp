#include "WorkFile.h"

#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/WorkRecord.h"

namespace phonewire {

namespace {

// The work file a signal handler must remove: a fixed buffer, since the handler may only make
// async-signal-safe calls. phonewire has one thread and one work file at a time.
char pendingPath[8192];
volatile sig_atomic_t pendingSet = 0;

void removePending(int signal) {
    if (pendingSet) ::unlink(pendingPath);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

bool renameWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without no-replace renames: a hard link fails just the same when the
    // name is taken.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}

}  // namespace

WorkFile::~WorkFile() { discard(); }

bool WorkFile::create(const std::string& wanted) {
    discard();
    if (wanted.empty() || wanted.find('\0') != std::string::npos || wanted.back() == '/') return false;
    const auto slash = wanted.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : wanted.substr(0, slash));
    const std::string candidate =
        folder + "/.Tarnwell-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (candidate.size() >= sizeof pendingPath) return false;
    pendingSet = 0;
    std::memcpy(pendingPath, candidate.c_str(), candidate.size() + 1);
    pendingSet = 1;
    // Recorded before it is made and once made, so that when phonewire is killed a later sweep
    // can tell this file from anything else given a name like it.
    const QByteArray recorded = QByteArray::fromStdString(candidate);
    (void)WorkRecord::noteMaking(recorded);
    // 0666: the umask decides the rest, and nothing phonewire writes is executable.
    descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        pendingSet = 0;
        WorkRecord::noteFinished(recorded);
        return false;
    }
    WorkRecord::noteMade(recorded, descriptor);
    destination = wanted;
    path = candidate;
    return true;
}

bool WorkFile::commit(bool replace) {
    if (descriptor < 0) return false;
    bool ok = ::close(descriptor) == 0;
    descriptor = -1;
    if (ok) ok = replace ? ::rename(path.c_str(), destination.c_str()) == 0
                         : renameWithoutReplacing(path.c_str(), destination.c_str());
    if (!ok) {
        discard();
        return false;
    }
    pendingSet = 0;
    WorkRecord::noteFinished(QByteArray::fromStdString(path));
    path.clear();
    return true;
}

void WorkFile::discard() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    if (!path.empty()) {
        ::unlink(path.c_str());
        WorkRecord::noteFinished(QByteArray::fromStdString(path));
    }
    path.clear();
    pendingSet = 0;
}

void removeWorkFilesOnTermination() {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        // A signal the parent chose to ignore stays ignored.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removePending;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace phonewire
