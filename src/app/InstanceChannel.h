#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// One running program per user: a second start hands its command line to the running one over
// a local socket in a folder only the user can enter, and ends. The running one takes requests
// only from processes of the same user, reads at most a bounded message within a deadline, and
// acts only on a message that reads exactly as the format below.
namespace InstanceMessage {

// What a second start asks for: open these items, or (nothing named) bring a window forward.
struct Request {
    enum class Kind { open, reopen };
    Kind kind = Kind::reopen;
    QList<QUrl> urls;  // local file URLs, absolute; only with `open`
};

// The largest message and the most items one may hold.
inline constexpr qsizetype maximumSize = 1024 * 1024;
inline constexpr qsizetype maximumItems = 16384;

// The message of a request: "tarnwell-request 1", the kind ("open" or "reopen"), one fully
// encoded file URL per line, then an empty line; every line ends in a line feed. Items that
// are not local file URLs are left out; none when nothing is left of an open request.
std::optional<QByteArray> encode(const Request& request);

// The request of a whole message, or none when anything about it is off: another header or
// kind, a line that is not exactly a file URL of this machine in its own encoded form (a host,
// a query, a relative path, a NUL or a raw control byte), an open without items, a reopen
// with items, too many items or bytes, or anything after the final empty line.
std::optional<Request> parse(const QByteArray& message);

}  // namespace InstanceMessage

// The running program's end of the channel.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens at `socketPath`, replacing a socket left behind by an instance that ended. The
    // caller holds the instance lock, so no running instance listens there.
    bool listen(const QByteArray& socketPath);

    // Each request read in full; the sender hears "OK" once it was handed on.
    std::function<void(const InstanceMessage::Request&)> onRequest;
    // How long a sender may take to send its message.
    int readDeadlineMilliseconds = 5000;
    // At most this many senders at once; more are turned away.
    int maximumConnections = 8;
    // The user whose processes may send (the effective user of this process by default).
    uint allowedUser;

private:
    struct Sender;
    void accept();
    void read(Sender* sender);
    void drop(Sender* sender);

    int listening = -1;  // the listening socket's descriptor
    QByteArray listeningPath;
    QSocketNotifier* arrivals = nullptr;
    QList<Sender*> senders;
};

// Where a user's instance lock and socket live: a folder "tarnwell" of the user's runtime
// folder that only the user may enter; none when no such folder can be had, or when the
// socket's path in it would be too long for a local socket, which is said on standard error
// (then every start runs on its own).
std::optional<QByteArray> instanceFolder();

// How a start of the program finds out whether it is the running instance.
class InstanceChannel {
public:
    // Takes the instance lock in `folder`: the first start holds it for its whole life.
    explicit InstanceChannel(const QByteArray& folder);
    bool isPrimary() const { return primary; }
    QByteArray socketPath() const;

    // For a later start: hands the request to the running instance and waits for its answer.
    // False when no running instance took it in time.
    bool forward(const InstanceMessage::Request& request, int timeoutMilliseconds = 3000) const;

private:
    QByteArray folder;
    std::unique_ptr<QLockFile> lock;
    bool primary = false;
};
