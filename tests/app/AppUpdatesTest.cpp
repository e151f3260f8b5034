// The software-update driver with a stand-in updater that records what it is asked and lets the
// test fire its callbacks; and the built-in updater's reading of a signed feed.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <openssl/evp.h>

#include "app/AppUpdates.h"
#include "common/TestDir.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"

namespace {

// Both constants pass the configuration check, so a case that changes one of them fails for that
// change alone. 32 bytes become 44 base64 characters, the last of them a single "=", and the key
// cases below cut the text at positions that rely on this.
const QString validFeed = "https://updates.example.org/tarnwell/feed.json";
const QString validKey = QByteArray(32, 'k').toBase64();

// The counts live in a Log outside the updater, because AppUpdates owns the updater it is given
// and the test keeps no pointer to it. Counts therefore also add up over several updaters.
struct FakeUpdater : Updater {
    struct Log {
        int made = 0;
        int started = 0;
        int checks = 0;
        int feedCleared = 0;
        // Empty means the setter was never called, which a plain bool could not tell from a call
        // with false.
        std::optional<bool> automaticDownloads;
        std::optional<bool> automaticChecks;
        bool canCheck = true;
    };
    explicit FakeUpdater(Log& log) : log(log) {}
    void startUpdater() override { ++log.started; }
    void checkForUpdates() override { ++log.checks; }
    bool automaticallyChecksForUpdates() const override { return log.automaticChecks.value_or(true); }
    void setAutomaticallyChecksForUpdates(bool on) override { log.automaticChecks = on; }
    void setAutomaticallyDownloadsUpdates(bool on) override { log.automaticDownloads = on; }
    bool canCheckForUpdates() const override { return log.canCheck; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return std::nullopt; }
    std::optional<QString> clearFeedURLFromUserDefaults() override {
        ++log.feedCleared;
        return std::nullopt;
    }
    Log& log;
};

struct Driver : ::testing::Test {
    // Declared before updates, so it is destroyed after it: an updater still held by the driver
    // refers to this log.
    FakeUpdater::Log log;
    std::unique_ptr<AppUpdates> updates;
    int notifications = 0;
    QObject observer;

    // Home and defaults are replaced before the driver is built, so no setting from another test
    // reaches it. The observer is in place before that too, which is why tests set notifications
    // back to 0 just before the step they count.
    void SetUp() override {
        usePrivateHome();
        Defaults::resetForTesting();
        Notifications::center().observe(AppUpdates::changed, &observer, [this](QObject*, const QVariantMap&) {
            ++notifications;
        });
        make(validFeed, validKey);
    }
    // Builds a fresh driver while log and the stored defaults stay, which makes a second call act
    // like the next launch. The factory ignores its delegate argument: AppUpdates is itself the
    // UpdaterDelegate, so tests fire the callbacks on it directly.
    void make(std::optional<QString> feed, std::optional<QString> key) {
        updates = std::make_unique<AppUpdates>(UpdateSettings{feed, key}, [this](UpdaterDelegate*) {
            ++log.made;
            return std::make_unique<FakeUpdater>(log);
        });
    }
};

TEST_F(Driver, ConfiguredOnlyWithAnHttpsFeedAndA32ByteKey) {
    struct Case {
        const char* name;
        std::optional<QString> feed;
        std::optional<QString> key;
        bool configured;
    };
    // 31, 32 and 33 bytes all encode to 44 characters, differing only in their padding, so the
    // length of the text cannot tell these keys apart; the decoded bytes have to be counted.
    const QString key31 = QByteArray(31, 'k').toBase64();
    const QString key33 = QByteArray(33, 'k').toBase64();
    // Qt's decoder skips characters outside the alphabet by default, so this key would still give
    // 32 bytes if it were decoded leniently. The case demands a strict reading.
    const QString brokenKey = validKey.left(20) + "\n" + validKey.mid(20);
    const Case cases[] = {
        {"https feed and 32-byte key", validFeed, validKey, true},
        {"no feed", std::nullopt, validKey, false},
        {"no key", validFeed, std::nullopt, false},
        {"http feed", "http://updates.example.org/feed.json", validKey, false},
        {"scheme in capitals", "HTTPS://updates.example.org/feed.json", validKey, false},
        {"feed without a host", "https:///feed.json", validKey, false},
        {"not an address", "https://exa mple.org/feed", validKey, false},
        {"31-byte key", validFeed, key31, false},
        {"33-byte key", validFeed, key33, false},
        {"key with a line break", validFeed, brokenKey, false},
        {"key without its padding", validFeed, validKey.chopped(1), false},
        {"key outside the alphabet", validFeed, validKey.left(42) + "*=", false},
    };
    // No case calls start, so no updater exists and log.canCheck, which is true throughout, has no
    // say in the answer.
    for (const Case& c : cases) {
        make(c.feed, c.key);
        EXPECT_EQ(updates->configured(), c.configured) << c.name;
        EXPECT_EQ(updates->canCheck(), c.configured) << c.name << ": without an updater, canCheck follows configured";
    }
}

TEST_F(Driver, StartsOnceWithAutomaticChecksOnceAndDownloadsOff) {
    // Stored as false first, so the true expected below can only come from start.
    Defaults::standard().setBool(UpdaterDefaults::automaticChecks, false);
    updates->start();
    updates->start();
    EXPECT_EQ(log.made, 1) << "two starts make one updater";
    EXPECT_EQ(log.started, 1);
    EXPECT_EQ(log.feedCleared, 1);
    // An empty optional does not equal false, so this also requires that the setter was called.
    EXPECT_EQ(log.automaticDownloads, false);
    EXPECT_EQ(Defaults::standard().boolValue(UpdaterDefaults::automaticChecks), true) << "switched on for this user";
    EXPECT_EQ(Defaults::standard().boolValue(AppUpdates::publicDefaultsKey), true);

    // The user switches checks off; the next launch leaves them off.
    updates->setAutomaticallyChecks(false);
    // A new driver over the same stored defaults plays the next launch. Start switches checks on
    // only the first time; doing so at every launch would overwrite the user's choice here.
    make(validFeed, validKey);
    updates->start();
    EXPECT_EQ(Defaults::standard().boolValue(UpdaterDefaults::automaticChecks), false);
}

TEST_F(Driver, SelfTestNeverStartsButStillStoresTheChoice) {
    // Has to be set before start, which is where the driver decides whether to make an updater.
    updates->selfTestRunning = true;
    updates->start();
    EXPECT_EQ(log.made, 0);
    EXPECT_TRUE(updates->canCheck()) << "answers configured";
    notifications = 0;
    // With no updater to pass the choice to, it must reach the stored defaults directly, be read
    // back from there, and still be announced once.
    updates->setAutomaticallyChecks(false);
    EXPECT_EQ(Defaults::standard().boolValue(UpdaterDefaults::automaticChecks), false);
    EXPECT_FALSE(updates->automaticallyChecks());
    EXPECT_EQ(notifications, 1);

    updates->checkForUpdates();
    EXPECT_EQ(updates->status, "Checking for updates…") << "no updater runs under the self-test";
}

TEST_F(Driver, UnconfiguredCheckSaysSoAndMakesNothing) {
    // The feed is present but refused for its scheme, so this covers a rejected setting and not
    // merely an absent one.
    make("http://updates.example.org/feed.json", validKey);
    notifications = 0;
    updates->checkForUpdates();
    EXPECT_EQ(updates->status, "The update server is not configured.");
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(log.made, 0);
}

TEST_F(Driver, StatusSentencesFollowTheCallbacks) {
    // There was no call to start: the one check counted below shows that asking for a check makes
    // the updater when there is none yet.
    updates->checkForUpdates();
    EXPECT_EQ(updates->status, "Checking for updates…");
    EXPECT_EQ(log.checks, 1);

    struct Case {
        const char* name;
        std::function<void(UpdaterDelegate&)> fire;
        QString status;
    };
    const UpdateError noUpdate{UpdaterErrors::domain, UpdaterErrors::noUpdate, {}};
    // The same code as noUpdate under another domain. Codes have meaning only within their domain,
    // so this must read as a failure and not as being up to date.
    const UpdateError foreignNoUpdate{"some.other.domain", UpdaterErrors::noUpdate, {}};
    // The message "timed out" does not appear in the expected sentence; the user gets the same
    // general wording for each failure.
    const UpdateError failure{UpdaterErrors::domain, UpdaterErrors::failed, "timed out"};
    const Case cases[] = {
        {"an update was found", [](UpdaterDelegate& d) { d.updaterDidFindValidUpdate(); }, "A new update is available."},
        {"none was found", [&](UpdaterDelegate& d) { d.updaterDidNotFindUpdate(noUpdate); }, "You’re up to date."},
        {"aborted: nothing newer", [&](UpdaterDelegate& d) { d.updaterDidAbort(noUpdate); }, "You’re up to date."},
        {"aborted: code 1001 of another domain", [&](UpdaterDelegate& d) { d.updaterDidAbort(foreignNoUpdate); },
         "Couldn’t check for updates. Please try again."},
        {"aborted: a failure", [&](UpdaterDelegate& d) { d.updaterDidAbort(failure); },
         "Couldn’t check for updates. Please try again."},
    };
    // The cases run in order on one driver, each replacing the sentence of the one before. The
    // counter starts again each time, so every callback must notify exactly once.
    for (const Case& c : cases) {
        notifications = 0;
        c.fire(*updates);
        EXPECT_EQ(updates->status, c.status) << c.name;
        EXPECT_EQ(notifications, 1) << c.name;
    }
    // This is the failure sentence left by the last case. A cycle that finishes without an error
    // must not wipe it, though observers are still told.
    const QString before = updates->status;
    notifications = 0;
    updates->updaterDidFinishUpdateCycle(std::nullopt);
    EXPECT_EQ(updates->status, before) << "a finished cycle keeps the sentence";
    EXPECT_EQ(notifications, 1);
}

TEST_F(Driver, ReleaseNotesLiveOnTheFeedsHostOverHttps) {
    // Only the host is taken from the feed: its path /tarnwell/feed.json leaves no trace in the
    // result.
    EXPECT_EQ(updates->releaseNotesURL(), QUrl("https://updates.example.org/release-notes/"));
    make(std::nullopt, std::nullopt);
    EXPECT_FALSE(updates->releaseNotesURL());
}

// --- The built-in updater's feed.

struct SigningKey {
    // Must start as null, since EVP_PKEY_keygen allocates a key only then; the destructor frees
    // it.
    EVP_PKEY* key = nullptr;
    SigningKey() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(key); }
    QByteArray publicKey() const {
        QByteArray bytes(32, 0);
        // Goes in as the size of the buffer and comes out as the bytes written; a raw Ed25519
        // public key is 32 bytes.
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(bytes.data()), &length);
        return bytes;
    }
    // Ed25519 hashes internally, so the digest argument is null, and OpenSSL signs with it only in
    // one call over the whole message, not piece by piece. The signature is 64 bytes.
    QByteArray sign(const QByteArray& message) const {
        QByteArray signature(64, 0);
        size_t length = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }
};

// The release travels as base64, so the signature covers its exact bytes and not some new
// formatting of the JSON. Base64 holds no quotes or backslashes, so the strings need no escaping.
QByteArray feed(const QByteArray& release, const QByteArray& signature) {
    return R"({"release": ")" + release.toBase64() + R"(", "signature": ")" + signature.toBase64() + R"("})";
}

TEST(UpdateFeed, OnlyASignedFeedNamesARelease) {
    const SigningKey signer, stranger;
    const QByteArray release = R"({"version": "1.4.2"})";
    QString error;
    const std::optional<FeedRelease> read = readUpdateFeed(feed(release, signer.sign(release)), signer.publicKey(), &error);
    ASSERT_TRUE(read) << error.toStdString();
    EXPECT_EQ(read->version, "1.4.2");

    struct Case {
        const char* name;
        QByteArray feed;
    };
    // Well-formed and with a version, so the signature is the only ground for refusing it.
    const QByteArray altered = R"({"version": "9.9.9"})";
    const Case refused[] = {
        {"signed by another key", feed(release, stranger.sign(release))},
        {"release changed after signing", feed(altered, signer.sign(release))},
        {"no signature", R"({"release": ")" + release.toBase64() + R"("})"},
        {"not JSON", "<rss/>"},
        {"signed release without a version", feed("{}", signer.sign("{}"))},
    };
    for (const Case& c : refused) {
        // Cleared so that a message left by the previous case cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(readUpdateFeed(c.feed, signer.publicKey(), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

// A feed server of one answer per request: the status line and the body.
struct FeedServer : QTcpServer {
    // Both are read when a request is answered, so a test can change them between two checks on
    // the same server.
    QByteArray status = "200 OK", body;
    FeedServer() {
        // Without a port argument the system picks a free one, which url() reads back; parallel
        // test runs do not collide.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* client = nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, client, [this, client] {
                if (!client->readAll().contains("\r\n\r\n")) return;
                client->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                // Closes only after the pending bytes are written, so the answer is not cut off.
                client->disconnectFromHost();
            });
        });
    }
    // Plain http works here because the updater is built directly; the https rule is checked by
    // AppUpdates, which this test leaves out.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(serverPort())); }
};

// Keeps the callbacks in one list in the order they came, so a test can check the sequence as well
// as the contents.
struct RecordingDelegate : UpdaterDelegate {
    QStringList heard;
    void updaterDidFindValidUpdate() override { heard.append("found"); }
    void updaterDidNotFindUpdate(const UpdateError&) override { heard.append("none"); }
    void updaterDidAbort(const UpdateError& error) override { heard.append("aborted: " + error.message); }
    void updaterDidFinishUpdateCycle(const std::optional<UpdateError>&) override { heard.append("finished"); }
};

// The feed is read by the module that brings the network library: a signed newer release is
// found, a server's refusal ends the check with its error, and a check can run again after.
TEST(UpdateFeed, TheUpdaterReadsItsFeedOverTheNetwork) {
    usePrivateHome();
    Defaults::resetForTesting();
    const SigningKey signer;
    const QByteArray release = R"({"version": "99.0"})";
    FeedServer server;
    server.body = feed(release, signer.sign(release));
    RecordingDelegate delegate;
    const std::unique_ptr<Updater> updater = makeBuiltInUpdater(server.url(), signer.publicKey(), &delegate);
    updater->checkForUpdates();
    // The event loop has not run since the check began, so it is still under way and a second one
    // is not offered.
    EXPECT_FALSE(updater->canCheckForUpdates());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.heard.contains("finished"); }, 10000));
    EXPECT_EQ(delegate.heard, (QStringList{"found", "finished"}));
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_TRUE(updater->lastUpdateCheckDate().has_value());

    // Without this the old "finished" would end the next wait at once.
    delegate.heard.clear();
    server.status = "404 Not Found";
    server.body = "gone";
    updater->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.heard.contains("finished"); }, 10000));
    ASSERT_EQ(delegate.heard.size(), 2);
    // "aborted: " is 9 characters long, so a longer entry means the error brought a message of its
    // own.
    EXPECT_TRUE(delegate.heard[0].startsWith("aborted: ") && delegate.heard[0].size() > 9)
        << delegate.heard[0].toStdString();
}

TEST(UpdateFeed, NewerVersionsCompareByNumber) {
    // As text "0.10" sorts before "0.9"; by parts, 10 is greater than 9.
    EXPECT_TRUE(isNewerVersion("0.10", "0.9"));
    EXPECT_TRUE(isNewerVersion("1.0.1", "1.0"));
    // A missing part counts as zero, so these two are equal and neither is newer.
    EXPECT_FALSE(isNewerVersion("1.0", "1.0.0"));
    EXPECT_FALSE(isNewerVersion("0.1", "0.2"));
    // A version that cannot be read is not offered as an update.
    EXPECT_FALSE(isNewerVersion("garbage", "0.1"));
}

}  // namespace
