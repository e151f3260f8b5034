#include "app/InstanceChannel.h"

#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/NativePath.h"
#include "platform/Poll.h"

namespace {

const QByteArray header = "tarnwell-request 1";

// The one encoded form of a local file URL, or none for anything else.
std::optional<QByteArray> encodedFileURL(const QUrl& url) {
    if (!url.isLocalFile() || !url.host().isEmpty()) return std::nullopt;
    const QByteArray path = nativePath(url);
    if (!path.startsWith('/') || path.contains('\0')) return std::nullopt;
    return urlFromNativePath(path).toEncoded();
}

// The file URL a line names, when the line is exactly its encoded form.
std::optional<QUrl> fileURLOfLine(const QByteArray& line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return std::nullopt;
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || !url.host().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    const std::optional<QByteArray> again = encodedFileURL(url);
    if (!again || *again != line) return std::nullopt;
    return urlFromNativePath(nativePath(url));
}

// The display this start shows its windows on: requests go to the instance on the same one.
QByteArray displayName() {
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) name = qgetenv("DISPLAY");
    if (name.isEmpty()) return "none";
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == ':'))
            c = '_';
    return name.left(40);
}

// The socket of the instance for this display in `folder`.
QByteArray socketPathIn(const QByteArray& folder) { return folder + "/instance-" + displayName(); }

// The longest path a local socket may have: a socket address holds 108 bytes with the final NUL.
// One byte less is taken, as sockets made by other local servers allow.
constexpr qsizetype longestSocketPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

std::optional<sockaddr_un> socketAddress(const QByteArray& path) {
    if (path.isEmpty() || path.size() > longestSocketPath || path.contains('\0')) return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

void complain(const QByteArray& text) { std::fprintf(stderr, "tarnwell: %s\n", text.constData()); }

// The user of the process at the other end of a local socket; none when it cannot be told.
std::optional<uid_t> peerUser(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return credentials.uid;
}

}  // namespace

namespace InstanceMessage {

std::optional<QByteArray> encode(const Request& request) {
    QByteArray message = header + '\n';
    if (request.kind == Request::Kind::reopen) return message + "reopen\n\n";
    message += "open\n";
    qsizetype items = 0;
    for (const QUrl& url : request.urls) {
        const std::optional<QByteArray> line = encodedFileURL(url);
        if (!line) continue;
        message += *line + '\n';
        ++items;
    }
    message += '\n';
    if (items == 0 || items > maximumItems || message.size() > maximumSize) return std::nullopt;
    return message;
}

std::optional<Request> parse(const QByteArray& message) {
    if (message.size() > maximumSize || !message.endsWith("\n\n")) return std::nullopt;
    // Every line but the last empty one; a second empty line anywhere ends the message early.
    const QList<QByteArray> lines = message.chopped(2).split('\n');
    if (lines.size() < 2 || lines[0] != header) return std::nullopt;
    Request request;
    if (lines[1] == "reopen") {
        if (lines.size() != 2) return std::nullopt;
        request.kind = Request::Kind::reopen;
        return request;
    }
    if (lines[1] != "open" || lines.size() < 3 || lines.size() - 2 > maximumItems) return std::nullopt;
    request.kind = Request::Kind::open;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const std::optional<QUrl> url = fileURLOfLine(lines[i]);
        if (!url) return std::nullopt;
        request.urls.append(*url);
    }
    return request;
}

}  // namespace InstanceMessage

// One sender being read: its socket, what it sent so far and its deadline.
struct InstanceServer::Sender {
    int fd = -1;
    QSocketNotifier* readable = nullptr;
    QTimer* deadline = nullptr;
    QByteArray received;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), allowedUser(::geteuid()) {}

InstanceServer::~InstanceServer() {
    for (Sender* sender : senders) {
        ::close(sender->fd);
        delete sender;
    }
    if (listening >= 0) {
        ::close(listening);
        // A later start finds no socket where nobody listens.
        ::unlink(listeningPath.constData());
    }
}

bool InstanceServer::listen(const QByteArray& socketPath) {
    const auto failed = [&socketPath](const QByteArray& why) {
        complain("a later start cannot hand its items to this one: listening at " + socketPath + " failed: " + why);
        return false;
    };
    const std::optional<sockaddr_un> address = socketAddress(socketPath);
    if (!address) return failed("the path does not fit a socket address");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return failed(std::strerror(errno));
    // A socket left by an instance that ended; the caller's lock says none is listening there.
    ::unlink(socketPath.constData());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::chmod(socketPath.constData(), 0600) != 0 || ::listen(fd, 16) != 0) {
        const QByteArray why = std::strerror(errno);
        ::close(fd);
        return failed(why);
    }
    if (listening >= 0) {
        delete arrivals;
        ::close(listening);
    }
    listening = fd;
    listeningPath = socketPath;
    arrivals = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(arrivals, &QSocketNotifier::activated, this, &InstanceServer::accept);
    return true;
}

void InstanceServer::accept() {
    for (;;) {
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        const std::optional<uid_t> user = peerUser(fd);
        // Another user's process, or more senders than anyone needs: no word is read.
        if (!user || *user != allowedUser || senders.size() >= maximumConnections) {
            ::close(fd);
            continue;
        }
        auto* sender = new Sender{fd, new QSocketNotifier(fd, QSocketNotifier::Read, this), new QTimer(this), {}};
        senders.append(sender);
        sender->deadline->setSingleShot(true);
        connect(sender->deadline, &QTimer::timeout, this, [this, sender] { drop(sender); });
        sender->deadline->start(readDeadlineMilliseconds);
        connect(sender->readable, &QSocketNotifier::activated, this, [this, sender] { read(sender); });
    }
}

void InstanceServer::drop(Sender* sender) {
    if (!senders.removeOne(sender)) return;
    // Deleted later: one of them may be the very notifier or timer whose signal is running.
    sender->readable->setEnabled(false);
    sender->readable->disconnect();
    sender->readable->deleteLater();
    sender->deadline->stop();
    sender->deadline->disconnect();
    sender->deadline->deleteLater();
    ::close(sender->fd);
    delete sender;
}

void InstanceServer::read(Sender* sender) {
    QByteArray& received = sender->received;
    bool ended = false;
    while (received.size() <= InstanceMessage::maximumSize) {
        char buffer[65536];
        const size_t wanted =
            size_t(std::min<qsizetype>(qsizetype(sizeof buffer), InstanceMessage::maximumSize + 1 - received.size()));
        const ssize_t got = ::recv(sender->fd, buffer, wanted, 0);
        if (got > 0) {
            received.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    const qsizetype end = received.indexOf("\n\n");
    const bool tooLong = received.size() > InstanceMessage::maximumSize;
    if (end < 0 && !tooLong) {
        // A sender that hangs up before the end of its message said nothing.
        if (ended) drop(sender);
        return;
    }
    // Whatever follows the end of the message makes it no message of ours.
    char more;
    const bool trailing = ::recv(sender->fd, &more, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    const std::optional<InstanceMessage::Request> request =
        (!tooLong && end + 2 == received.size() && !trailing) ? InstanceMessage::parse(received) : std::nullopt;
    const QByteArray answer = request ? "OK\n" : "ERR\n";
    (void)!::send(sender->fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(sender);
    if (request && onRequest) onRequest(*request);
}

std::optional<QByteArray> instanceFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return std::nullopt;
    const QByteArray folder = QFile::encodeName(runtime) + "/tarnwell";
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat facts {};
    if (::lstat(folder.constData(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != ::geteuid())
        return std::nullopt;
    if ((facts.st_mode & 0077) != 0 && ::chmod(folder.constData(), 0700) != 0) return std::nullopt;
    // Said out loud: otherwise the single instance would end without a trace, and every start
    // would open a window of its own.
    const QByteArray socket = socketPathIn(folder);
    if (socket.size() > longestSocketPath) {
        complain("every start runs on its own: the socket path " + socket + " is " + QByteArray::number(socket.size()) +
                 " bytes long, and a local socket's path holds at most " + QByteArray::number(longestSocketPath));
        return std::nullopt;
    }
    return folder;
}

InstanceChannel::InstanceChannel(const QByteArray& folder) : folder(folder) {
    lock = std::make_unique<QLockFile>(QFile::decodeName(folder + "/instance-" + displayName() + ".lock"));
    // Held until this process ends; a lock left by a process that died is taken over.
    lock->setStaleLockTime(0);
    primary = lock->tryLock(0);
}

QByteArray InstanceChannel::socketPath() const { return socketPathIn(folder); }

bool InstanceChannel::forward(const InstanceMessage::Request& request, int timeoutMilliseconds) const {
    const std::optional<QByteArray> message = InstanceMessage::encode(request);
    const std::optional<sockaddr_un> address = socketAddress(socketPath());
    if (!message || !address) return false;
    const Poll::Deadline deadline = Poll::Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // The running instance may still be starting: it takes the lock before it listens.
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        if (errno == EINTR) continue;
        if (Poll::Clock::now() >= *deadline) return false;
        QThread::msleep(50);
    }
    for (qsizetype sent = 0; sent < message->size();) {
        if (!Poll::waitFor(fd, POLLOUT, deadline)) return false;
        const ssize_t wrote =
            ::send(fd, message->constData() + sent, size_t(message->size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (wrote > 0) sent += wrote;
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 16 && Poll::waitFor(fd, POLLIN, deadline)) {
        char buffer[16];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
        if (got > 0) answer.append(buffer, got);
    }
    return answer == "OK\n";
}
