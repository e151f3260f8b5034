#include "app/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/NativePath.h"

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

// The longest path a local socket may have: a socket address holds 108 bytes with the final NUL,
// and Qt's local server takes one byte less than that.
constexpr qsizetype longestSocketPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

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

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent), allowedUser(::geteuid()), server(new QLocalServer(this)) {
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QByteArray& socketPath) {
    const QString path = QFile::decodeName(socketPath);
    QLocalServer::removeServer(path);
    if (server->listen(path)) return true;
    complain("a later start cannot hand its items to this one: listening at " + socketPath + " failed: " +
             server->errorString().toLocal8Bit());
    return false;
}

void InstanceServer::accept() {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<uid_t> user = peerUser(socket->socketDescriptor());
        const int open = int(findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly).size());
        // Another user's process, or more senders than anyone needs: no word is read.
        if (!user || *user != allowedUser || open > maximumConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(readDeadlineMilliseconds);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        if (socket->bytesAvailable()) read(socket);
    }
}

void InstanceServer::read(QLocalSocket* socket) {
    QByteArray received = socket->property("received").toByteArray();
    received += socket->read(InstanceMessage::maximumSize + 1 - received.size());
    socket->setProperty("received", received);
    const qsizetype end = received.indexOf("\n\n");
    const bool tooLong = received.size() > InstanceMessage::maximumSize;
    if (end < 0 && !tooLong) return;
    // Whatever follows the end of the message makes it no message of ours.
    const std::optional<InstanceMessage::Request> request =
        (!tooLong && end + 2 == received.size() && !socket->bytesAvailable()) ? InstanceMessage::parse(received)
                                                                              : std::nullopt;
    socket->write(request ? "OK\n" : "ERR\n");
    socket->flush();
    socket->disconnectFromServer();
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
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
    if (!message) return false;
    const QDeadlineTimer deadline(timeoutMilliseconds);
    QLocalSocket socket;
    // The running instance may still be starting: it takes the lock before it listens.
    for (;;) {
        socket.connectToServer(QFile::decodeName(socketPath()));
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(*message);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime()))) answer += socket.readAll();
    return answer == "OK\n";
}
