/*
 * Checks how a second start of the program passes its request to the running one, from the bytes
 * up to whole processes. The first tests encode and parse messages without a socket. The Channel
 * tests put a server on a socket in a temporary folder, send it raw bytes and compare its answer
 * with the requests its callback received. The last tests cover the choice of the socket path and
 * two real processes that share one environment. The server in the Channel tests runs on the
 * test's own thread, so it answers only while the test lets the event loop run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <algorithm>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/InstanceChannel.h"
#include "common/PrivateWorld.h"
#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "platform/NativePath.h"

namespace {

using InstanceMessage::Request;

// Ends every line with a newline, the last one included, but leaves out the empty line that closes
// a message. {"a", "b"} gives "a\nb\n"; callers append one more "\n" when they want a complete
// message.
QByteArray message(const QList<QByteArray>& lines) {
    QByteArray joined;
    for (const QByteArray& line : lines) joined += line + '\n';
    return joined;
}

TEST(InstanceMessages, RoundTripWithAwkwardNames) {
    // Each name would break a careless format: a newline inside a line-based message, a bare
    // percent sign, a byte that is not valid UTF-8, '#' and '?' that would start a fragment or a
    // query, and a double slash that could be taken for a host.
    const QList<QUrl> urls = {urlFromNativePath("/tmp/new\nline"), urlFromNativePath("/tmp/$(touch x) 50%.txt"),
                              urlFromNativePath("/tmp/caf\xE9"), urlFromNativePath("/tmp/\xE2\x80\x8F#?.txt"),
                              urlFromNativePath("//tmp/two slashes")};
    const std::optional<QByteArray> encoded = InstanceMessage::encode({Request::Kind::open, urls});
    ASSERT_TRUE(encoded.has_value());
    const std::optional<Request> read = InstanceMessage::parse(*encoded);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, Request::Kind::open);
    ASSERT_EQ(read->urls.size(), urls.size());
    // Compared as native paths, because what has to survive is the file name's bytes, including
    // the lone \xE9.
    for (qsizetype i = 0; i < urls.size(); ++i) EXPECT_EQ(nativePath(read->urls[i]), nativePath(urls[i])) << i;

    const std::optional<QByteArray> reopen = InstanceMessage::encode({Request::Kind::reopen, {}});
    ASSERT_TRUE(reopen.has_value());
    ASSERT_TRUE(InstanceMessage::parse(*reopen).has_value());
    EXPECT_EQ(InstanceMessage::parse(*reopen)->kind, Request::Kind::reopen);

    // Nothing local to open is no message at all.
    EXPECT_FALSE(InstanceMessage::encode({Request::Kind::open, {QUrl("https://example.com/")}}).has_value());
}

TEST(InstanceMessages, AnythingOffIsRefusedWhole) {
    const QByteArray head = "tarnwell-request 1";
    QList<QByteArray> tooMany = {head, "open"};
    // The <= is intended: it adds maximumItems + 1 addresses, one more than allowed.
    for (int i = 0; i <= InstanceMessage::maximumItems; ++i) tooMany.append("file:///tmp/" + QByteArray::number(i));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each row spoils a request in one respect, so a failure points to one rule. "%61" is a valid
    // way to write "a" in a URL, yet it is refused because encoding does not produce it. In the
    // last row the name alone has maximumSize bytes, so the lines before it push the message over
    // the limit.
    const Case cases[] = {
        {"empty", ""},
        {"another header", message({"tarnwell-request 2", "open", "file:///tmp/a"}) + "\n"},
        {"an unknown kind", message({head, "delete", "file:///tmp/a"}) + "\n"},
        {"open without items", message({head, "open"}) + "\n"},
        {"reopen with items", message({head, "reopen", "file:///tmp/a"}) + "\n"},
        {"no final empty line", message({head, "open", "file:///tmp/a"})},
        {"more after the end", message({head, "open", "file:///tmp/a"}) + "\nfile:///tmp/b\n"},
        {"an empty line inside", message({head, "open", "file:///tmp/a", "", "file:///tmp/b"}) + "\n"},
        {"a relative path", message({head, "open", "file:tmp/a"}) + "\n"},
        {"a web address", message({head, "open", "https://example.com/a"}) + "\n"},
        {"another host", message({head, "open", "file://elsewhere/tmp/a"}) + "\n"},
        {"a query", message({head, "open", "file:///tmp/a?x=1"}) + "\n"},
        {"a fragment", message({head, "open", "file:///tmp/a#x"}) + "\n"},
        {"a NUL in the path", message({head, "open", "file:///tmp/a%00b"}) + "\n"},
        {"a raw space", message({head, "open", "file:///tmp/a b"}) + "\n"},
        {"a raw control byte", message({head, "open", "file:///tmp/a\tb"}) + "\n"},
        {"raw bytes that are not ASCII", message({head, "open", "file:///tmp/caf\xC3\xA9"}) + "\n"},
        {"an encoding that is not ours", message({head, "open", "file:///tmp/%61"}) + "\n"},
        {"a carriage return", message({head, "open", "file:///tmp/a\r"}) + "\n"},
        {"too many items", message(tooMany) + "\n"},
        {"too many bytes", message({head, "open", "file:///tmp/" + QByteArray(InstanceMessage::maximumSize, 'a')}) + "\n"},
    };
    for (const Case& c : cases) EXPECT_FALSE(InstanceMessage::parse(c.bytes).has_value()) << c.name;
    // The counterpart to the refusals: a parser that refused everything would pass the loop above
    // but fail here.
    EXPECT_TRUE(InstanceMessage::parse(message({head, "open", "file:///tmp/a%20b"}) + "\n").has_value());
}

// Keeps a listening server and the list of requests it handed on. Tests check both, since an
// answer alone does not show whether the callback ran.
struct Channel : ::testing::Test {
    TestDir dir;
    QByteArray socket = QFile::encodeName(dir.path("instance"));
    InstanceServer server;
    QList<Request> received;
    void SetUp() override {
        server.onRequest = [this](const Request& request) { received.append(request); };
        ASSERT_TRUE(server.listen(socket));
    }
    // Sends raw bytes and returns what the server answered before it hung up.
    QByteArray exchange(const QByteArray& bytes, int waitMilliseconds = 30000) {
        QLocalSocket client;
        client.connectToServer(QFile::decodeName(socket));
        if (!client.waitForConnected(30000)) return "<no connection>";
        client.write(bytes);
        client.flush();
        QByteArray answer;
        (void)QTest::qWaitFor([&] {
            // Gathers the answer piece by piece while the event loop runs, which is also what lets
            // the server do its part. A timeout is not reported: the caller just gets what has
            // arrived by then.
            answer += client.readAll();
            return client.state() == QLocalSocket::UnconnectedState;
        }, waitMilliseconds);
        // Picks up bytes that came in together with the hang-up, after the last read in the loop.
        return answer + client.readAll();
    }
};

TEST_F(Channel, AWellFormedRequestIsHandedOnAndAnythingElseIsNot) {
    const std::optional<QByteArray> open = InstanceMessage::encode({Request::Kind::open, {QUrl::fromLocalFile("/tmp/a b")}});
    EXPECT_EQ(exchange(*open), "OK\n");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/a b")});

    EXPECT_EQ(exchange(message({"tarnwell-request 1", "open", "file:///tmp/a?q"}) + "\n"), "ERR\n");
    // A complete request followed by more bytes is refused as a whole, rather than being taken for
    // its valid beginning.
    EXPECT_EQ(exchange(*open + "extra"), "ERR\n");
    EXPECT_EQ(exchange(QByteArray(InstanceMessage::maximumSize + 10, 'x')), "ERR\n");
    EXPECT_EQ(received.size(), 1);

    // A sender that never finishes is cut off at the deadline set, not the usual one: set beyond
    // the usual, it holds its place well past that (a bound no busy machine can break; a timer of
    // seconds may fire a twentieth early).
    const int usual = InstanceServer().readDeadlineMilliseconds;
    server.readDeadlineMilliseconds = usual + 2000;
    QElapsedTimer clock;
    clock.start();
    // The closing empty line is missing, so the server keeps waiting for it. At the deadline it
    // hangs up without an answer, not even "ERR". With a usual deadline of 5000 ms, for example,
    // this one would be 7000 and the elapsed time would have to exceed 6000. The wait of 60000 has
    // to outlast the deadline.
    EXPECT_EQ(exchange("tarnwell-request 1\nopen\nfile:///tmp/a\n", 60000), "");
    EXPECT_GT(clock.elapsed(), usual + 1000);
    EXPECT_EQ(received.size(), 1);
}

// Senders that connect and say nothing hold at most the allowed number of places until their
// deadline; one that hangs up halfway is forgotten; a proper request is heard after them.
TEST_F(Channel, SilentAndHalfSendersAreBoundedAndTheNextRequestIsHeard) {
    server.maximumConnections = 3;
    // Long enough that the senders let in are still waiting for it when the others have been cut
    // off, however busy the machine.
    server.readDeadlineMilliseconds = 3000;
    QList<QLocalSocket*> silent;
    for (int i = 0; i < 6; ++i) {
        // Owned by the server, so the sockets are freed with it even when an ASSERT leaves the
        // test early.
        silent.append(new QLocalSocket(&server));
        silent.last()->connectToServer(QFile::decodeName(socket));
        // Succeeds for all six, also for those over the limit: the system completes a connection
        // once it is queued, before the server decides whether to keep it.
        ASSERT_TRUE(silent.last()->waitForConnected(30000));
    }
    const auto cutOff = [&] {
        return std::count_if(silent.begin(), silent.end(),
                             [](QLocalSocket* s) { return s->state() == QLocalSocket::UnconnectedState; });
    };
    // Of six senders three may stay, so three are cut off early. The short wait after this gives a
    // wrong fourth cut time to show, and the last check waits for the deadline to end the other
    // three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cutOff() >= 3; }, 30000));
    QTest::qWait(50);
    EXPECT_EQ(cutOff(), 3) << "the allowed senders wait for their deadline";
    ASSERT_TRUE(QTest::qWaitFor([&] { return cutOff() == 6; }, 30000)) << "then they are cut off too";

    {
        // The inner block destroys this socket at its end, which closes the connection in the
        // middle of a message.
        QLocalSocket half;
        half.connectToServer(QFile::decodeName(socket));
        ASSERT_TRUE(half.waitForConnected(30000));
        half.write("tarnwell-request 1\nopen\nfile:///tm");
        half.flush();
        // Runs the event loop so that the server can take in the half message before the sender
        // disappears.
        QTest::qWait(20);
    }
    const std::optional<QByteArray> reopen = InstanceMessage::encode({Request::Kind::reopen, {}});
    EXPECT_EQ(exchange(*reopen), "OK\n");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].kind, Request::Kind::reopen);
}

// The running program's socket answers only its own user, also when the socket itself is left
// open to everyone.
TEST_F(Channel, AnotherUsersProcessIsTurnedAway) {
    // Only root may switch to another user's id, which the child process below has to do.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    ::chmod(socket.constData(), 0777);
    // Encoded before the fork, so the child only has to send finished bytes.
    const std::optional<QByteArray> request = InstanceMessage::encode({Request::Kind::reopen, {}});

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The child is a copy of the whole test process. It keeps to plain system calls and leaves
    // through _exit, so the destructors and exit handlers it inherited do not run; otherwise it
    // could remove the folder the parent still uses.
    const pid_t child = ::fork();
    if (child == 0) {
        // Another user's process: connect, send a valid request, report what came back.
        ::close(ends[0]);
        // Filled with zeros, and the read below takes at most 15 bytes, so the text stays
        // terminated for strlen.
        char answer[16] = {};
        // The group has to change first: once the user id is given up, the process no longer has
        // the right to change its group.
        if (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket.constData(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                (void)!::write(fd, request->constData(), size_t(request->size()));
                (void)!::read(fd, answer, sizeof answer - 1);
            } else {
                std::strcpy(answer, "refused");
            }
        } else {
            std::strcpy(answer, "no setuid");
        }
        (void)!::write(ends[1], answer, std::strlen(answer));
        ::_exit(0);
    }
    ::close(ends[1]);
    // The server answers on this thread's event loop while the child waits.
    QByteArray childSaw;
    // Polls with WNOHANG because a blocking waitpid would stop the event loop. The server could
    // then not answer, and parent and child would wait for each other until the end.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        int status = 0;
        return ::waitpid(child, &status, WNOHANG) == child;
    }, 5000));
    char buffer[32];
    // Ends when read returns 0, which needs every write end closed: the parent's copy was closed
    // above and the child's went with its exit.
    ssize_t got;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) childSaw.append(buffer, got);
    ::close(ends[0]);
    // Had the child kept root's identity, the next check would prove nothing about other users.
    EXPECT_NE(childSaw, "no setuid");
    EXPECT_NE(childSaw, "OK\n") << "another user's request was taken";
    EXPECT_TRUE(received.isEmpty());
}

// The socket lives in the runtime folder; when its path is too long for a socket address, the
// single instance is off and standard error says why.
TEST(SingleInstance, ASocketPathTooLongForASocketIsSaid) {
    TestDir dir;
    // The display names the socket ("instance-none" without one); the environment comes back after.
    QList<std::pair<const char*, std::optional<QByteArray>>> kept;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        kept.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    // Runs on every way out, a failed ASSERT included. A variable that was unset before is unset
    // again rather than left set to an empty value.
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : kept) value ? qputenv(name, *value) : qunsetenv(name);
    });
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const QByteArray tail = "/tarnwell/instance-none";
    // The length of the whole socket path in bytes, without the terminating zero: 106 is still
    // accepted, 107 is the first to be refused.
    for (const qsizetype length : {106, 107, 108, 140}) {
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        // Pads the folder name so that folder plus tail has exactly the wanted length. The tail
        // has 23 bytes, so for 106 the folder gets 83. The temporary folder's path with its slash
        // must therefore be shorter than 83 bytes.
        const QByteArray folder = base + QByteArray(length - tail.size() - base.size(), 'r');
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", folder);
        testing::internal::CaptureStderr();
        const std::optional<QByteArray> found = instanceFolder();
        const std::string said = testing::internal::GetCapturedStderr();
        if (length <= 106) {
            ASSERT_TRUE(found.has_value()) << said;
            const InstanceChannel channel(*found);
            ASSERT_EQ(channel.socketPath(), folder + tail);
            InstanceServer server;
            // Really listens on the longest accepted path, so the limit is tested against the
            // system and not just against the program's own check.
            EXPECT_TRUE(server.listen(channel.socketPath())) << length;
        } else {
            EXPECT_FALSE(found.has_value()) << length;
            EXPECT_NE(said.find((folder + tail).toStdString()), std::string::npos) << "said: " << said;
        }
    }
}

// A second start of the program hands its folder to the running one and ends; the running one
// opens it (and keeps it as the last folder).
TEST(SingleInstance, ASecondStartOpensItsFolderInTheRunningOne) {
    TestDir dir({"wanted/", "scratch/config/", "scratch/data/", "scratch/cache/", "scratch/runtime/", "scratch/home/"});
    ::chmod(QFile::encodeName(dir.path("scratch/runtime")).constData(), 0700);
    // Both processes get this same environment and therefore the same runtime folder, which is how
    // the second finds the first one's socket. Without the display variables the socket is named
    // "instance-none", the path waited for below.
    QProcessEnvironment environment = privateWorldEnvironment(dir.path("scratch"));
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");

    QProcess running;
    running.setProcessEnvironment(environment);
    running.start(TARNWELL_PATH, {});
    ASSERT_TRUE(running.waitForStarted(10000));
    const QString socket = dir.path("scratch/runtime/tarnwell/instance-none");
    // The second start has to wait for the socket; if it came earlier it could find nobody to hand
    // its folder to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 10000))
        << "the first start listens: " << running.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(TARNWELL_PATH, {dir.path("wanted")});
    // Ending by itself is the sign that the second start handed its folder over; one that opened
    // its own window would still be running at the timeout.
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);

    const QString settings = dir.path("scratch/config/tarnwell/local.merrit.tarnwell.json");
    // Gives an empty string while the settings file is missing or cannot be parsed yet, so the
    // polling below simply goes on until the folder has been written.
    const auto lastFolder = [&] {
        QFile file(settings);
        if (!file.open(QIODevice::ReadOnly)) return QString();
        return QJsonDocument::fromJson(file.readAll()).object().value("lastFolder").toString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastFolder() == dir.path("wanted"); }, 10000)) << lastFolder().toStdString();
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    // Waits until the process is really gone before its QProcess and the folder it works in are
    // destroyed.
    running.waitForFinished(5000);
}

}  // namespace
