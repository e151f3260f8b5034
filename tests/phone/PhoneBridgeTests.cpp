#include "phone/PhoneBridge.h"
#include "phone/SimulatedPhoneFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <numeric>
#include <sys/wait.h>

namespace {

const QString unavailable = "Android connection unavailable. Click Refresh to reconnect.";

struct Outcome {
    std::vector<double> progress;
    std::optional<PhoneReply> reply;
    bool everythingOnMain = true;
    bool progressAfterDone = false;
};

// Starts a request; the outcome fills in as the main thread delivers it.
std::shared_ptr<Outcome> start(const QStringList& words) {
    auto outcome = std::make_shared<Outcome>();
    QThread* const main = QCoreApplication::instance()->thread();
    PhoneBridge::run(
        words,
        [outcome, main](double value) {
            outcome->everythingOnMain &= QThread::currentThread() == main;
            outcome->progressAfterDone |= outcome->reply.has_value();
            outcome->progress.push_back(value);
        },
        [outcome, main](const PhoneReply& reply) {
            outcome->everythingOnMain &= QThread::currentThread() == main;
            outcome->reply = reply;
        });
    return outcome;
}

std::shared_ptr<Outcome> runAndWait(const QStringList& words) {
    auto outcome = start(words);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->reply.has_value(); }, 30000)) << words.join(' ').toStdString();
    if (!outcome->reply) outcome->reply = PhoneReply();
    return outcome;
}

// The pids of this process's children (running or not yet reaped) and their states.
std::vector<std::pair<int, char>> children() {
    std::vector<std::pair<int, char>> found;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list("/proc/self/task/" + task + "/children");
        if (!list.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& pid : list.readAll().split(' ')) {
            if (pid.trimmed().isEmpty()) continue;
            QFile stat("/proc/" + pid.trimmed() + "/stat");
            char state = '?';
            if (stat.open(QIODevice::ReadOnly)) {
                const QByteArray text = stat.readAll();
                const qsizetype close = text.lastIndexOf(')');
                if (close >= 0 && close + 2 < text.size()) state = text[close + 2];
            }
            found.emplace_back(pid.trimmed().toInt(), state);
        }
    }
    return found;
}

// The children's process ids alone: whether one runs or sleeps at a given moment is the machine's.
std::vector<int> childIds() {
    std::vector<int> ids;
    for (const auto& [pid, state] : children()) ids.push_back(pid);
    return ids;
}

class PhoneBridgeTest : public testing::Test {
protected:
    void SetUp() override {
        phone.setFriendlyName(QStringLiteral("Pixel 7"));
        internal = phone.addStorage("Internal shared storage", 1000);
        folder = phone.addFolder(internal, phoneRootId, "DCIM");
        file = phone.addFileOfSize(internal, folder, "clip.mp4", 1000);
        phone.setChunkBytes(10);
        phone.save();
        phone.install();
        PhoneBridge::setHelperPath(PHONEWIRE_PATH);
        PhoneBridge::setWatchdogInterval(std::chrono::seconds(60));
        // Each test talks to a phonewire started with its own phone.
        PhoneBridge::stop();
    }

    int opens() {
        phone.reload();
        return phone.openCount();
    }

    // Starts phonewire and opens the phone with the usual time limits, so that a short interval
    // set afterwards times the request under test alone: on a busy machine, starting the helper
    // and opening the phone (which writes its description to disk) take longer than such an
    // interval.
    void startPhonewire() {
        const auto storages = runAndWait({});
        ASSERT_FALSE(storages->reply->error) << storages->reply->error->toStdString();
    }

    QTemporaryDir dir;
    SimulatedPhoneFixture phone{dir.path() + "/phone"};
    quint32 internal = 0;
    quint32 folder = 0;
    quint32 file = 0;
};

TEST_F(PhoneBridgeTest, StartsPhonewireOnceAndReusesIt) {
    const auto storages = runAndWait({});
    ASSERT_FALSE(storages->reply->error) << storages->reply->error->toStdString();
    EXPECT_EQ(storages->reply->name, QString("Pixel 7"));
    ASSERT_TRUE(storages->reply->items);
    EXPECT_EQ(*storages->reply->items, QList<PhoneItem>({PhoneItem(phoneRootId, internal, "Internal shared storage", true, 1000)}));

    const auto listing = runAndWait({QString::number(internal), QString::number(folder)});
    ASSERT_TRUE(listing->reply->items);
    ASSERT_EQ(listing->reply->items->size(), 1);
    EXPECT_EQ(listing->reply->items->first().name, "clip.mp4");
    EXPECT_TRUE(listing->everythingOnMain);
    EXPECT_EQ(opens(), 1) << "one phonewire kept its session across both requests";
}

TEST_F(PhoneBridgeTest, DeliversProgressOnTheMainThreadBeforeTheReply) {
    const QString target = dir.path() + "/clip.mp4";
    const auto outcome = runAndWait({"get", QString::number(file), target});
    EXPECT_FALSE(outcome->reply->error);
    ASSERT_FALSE(outcome->progress.empty());
    EXPECT_TRUE(std::is_sorted(outcome->progress.begin(), outcome->progress.end()));
    EXPECT_DOUBLE_EQ(outcome->progress.back(), 1.0);
    EXPECT_TRUE(outcome->everythingOnMain);
    EXPECT_FALSE(outcome->progressAfterDone);
    EXPECT_EQ(QFileInfo(target).size(), 1000);
}

TEST_F(PhoneBridgeTest, PhonewireErrorsPassUnchanged) {
    const auto outcome = runAndWait({"delete", "0"});
    EXPECT_EQ(outcome->reply->error, QString("Could not delete this item from the phone."));
    EXPECT_EQ(outcome->reply->name, QString("Pixel 7"));
}

TEST_F(PhoneBridgeTest, FailedExchangeGivesTheDefaultReplyAndTheNextRequestRestarts) {
    struct Case {
        const char* what;
        QJsonObject fault;
    };
    const Case cases[] = {
        {"garbage line", {{"garbage", true}}},
        {"phonewire exits mid-request", {{"exit", true}}},
        {"phonewire hangs past the watchdog", {{"hang", true}}},
    };
    for (const Case& c : cases) {
        startPhonewire();
        // The fault holds until the test clears it: one counted down would be written back by
        // phonewire within the short interval, and one cut off before it is written would
        // fail the next request too.
        phone.reload();
        phone.setFault("list", c.fault);
        phone.save();
        PhoneBridge::setWatchdogInterval(std::chrono::milliseconds(500));
        const auto failed = runAndWait({QString::number(internal), QString::number(folder)});
        EXPECT_EQ(*failed->reply, PhoneBridge::defaultReply()) << c.what;
        EXPECT_EQ(failed->reply->error, unavailable) << c.what;
        EXPECT_TRUE(children().empty()) << c.what << ": the failed phonewire was ended and reaped";

        PhoneBridge::setWatchdogInterval(std::chrono::seconds(60));
        phone.reload();
        phone.clearFaults();
        phone.save();
        const int before = opens();
        const auto next = runAndWait({QString::number(internal), QString::number(folder)});
        EXPECT_FALSE(next->reply->error) << c.what;
        EXPECT_EQ(opens(), before + 1) << c.what << ": a new phonewire opened the phone again";
    }
}

TEST_F(PhoneBridgeTest, TransfersAreNeverCutOffByTheWatchdog) {
    PhoneBridge::setWatchdogInterval(std::chrono::milliseconds(100));
    phone.setFault("get", {{"delayMs", 600}}, 1);
    phone.save();
    const auto outcome = runAndWait({"get", QString::number(file), dir.path() + "/slow.mp4"});
    EXPECT_FALSE(outcome->reply->error);
    EXPECT_FALSE(outcome->progress.empty());
}

TEST_F(PhoneBridgeTest, StalledTransferIsEndedAndLaterRequestsGoOn) {
    const QString source = dir.path() + "/upload.bin";
    QFile upload(source);
    ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
    upload.write(QByteArray(1000, 'u'));
    upload.close();
    const QString target = dir.path() + "/download/clip.mp4";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/download"));
    struct Case {
        const char* word;
        QStringList request;
    };
    const Case cases[] = {
        {"get", {"get", QString::number(file), target}},
        {"put", {"put", QString::number(internal), QString::number(folder), source}},
    };
    // Only transfers are timed by it: the other requests here keep their usual limit.
    PhoneBridge::setStallInterval(std::chrono::milliseconds(400));
    for (const Case& c : cases) {
        // A fault for every call: counting it down would write the description within the
        // short interval.
        phone.reload();
        phone.setFault(c.word, {{"hangAfterBytes", 50}});
        phone.save();
        startPhonewire();
        const auto stalled = start(c.request);
        // A request queued behind the stalled transfer still gets its turn.
        const auto behind = runAndWait({QString::number(internal), QString::number(folder)});
        ASSERT_TRUE(stalled->reply) << c.word;
        EXPECT_EQ(*stalled->reply, PhoneBridge::defaultReply()) << c.word;
        EXPECT_FALSE(stalled->progress.empty()) << c.word << ": progress came before the phone stalled";
        EXPECT_FALSE(behind->reply->error) << c.word;
        ASSERT_TRUE(behind->reply->items) << c.word;
        EXPECT_EQ(behind->reply->items->size(), 1) << c.word << ": no cut-short upload on the phone";
    }
    PhoneBridge::setStallInterval(std::chrono::minutes(5));
    EXPECT_EQ(QDir(dir.path() + "/download").entryList(QDir::Files | QDir::Hidden), QStringList())
        << "the ended download left neither its file nor its work file";
}

TEST_F(PhoneBridgeTest, TransferThatKeepsMovingOutlastsTheStallInterval) {
    // Ten progress steps 120 ms apart: twice the stall interval in all, never a stall.
    phone.setChunkBytes(100);
    phone.setFault("get", {{"chunkDelayMs", 120}});
    phone.save();
    startPhonewire();
    PhoneBridge::setStallInterval(std::chrono::milliseconds(600));
    const auto outcome = runAndWait({"get", QString::number(file), dir.path() + "/moving.mp4"});
    PhoneBridge::setStallInterval(std::chrono::minutes(5));
    EXPECT_FALSE(outcome->reply->error);
    EXPECT_EQ(outcome->progress.size(), 10u);
    EXPECT_EQ(QFileInfo(dir.path() + "/moving.mp4").size(), 1000);
}

TEST_F(PhoneBridgeTest, TransferSlowerThanAHundredthPerStallIntervalStillCompletes) {
    // A large file on a slow phone, scaled down: its last hundredth takes 9 s, one byte per
    // 90 ms, against a stall interval of 4 s. Silence, not size, may end a transfer.
    const quint32 slow = phone.addFileOfSize(internal, folder, "slow.bin", 10000);
    phone.setChunkBytes(1);
    phone.setFault("get", {{"chunkDelayMs", 90}, {"slowAfterBytes", 9900}});
    phone.save();
    startPhonewire();
    PhoneBridge::setStallInterval(std::chrono::seconds(4));
    const auto outcome = runAndWait({"get", QString::number(slow), dir.path() + "/slow.bin"});
    PhoneBridge::setStallInterval(std::chrono::minutes(5));
    EXPECT_FALSE(outcome->reply->error) << outcome->reply->error.value_or("").toStdString();
    EXPECT_EQ(QFileInfo(dir.path() + "/slow.bin").size(), 10000);
    const auto inTheLastHundredth = std::count_if(outcome->progress.begin(), outcome->progress.end(),
                                                  [](double value) { return value > 0.99; });
    EXPECT_GE(inTheLastHundredth, 2) << "lines came while the fraction hardly moved";
}

TEST_F(PhoneBridgeTest, ReplyLongerThanTheLineLimitIsGarbled) {
    // phonewire never writes such a line; a scripted helper stands in for one gone wrong.
    const QString script = dir.path() + "/long-helper";
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nread line\nprintf '{\"name\":\"'\nhead -c 16777216 /dev/zero | tr '\\0' a\n"
               "printf '\"}\\n'\nsleep 5\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PhoneBridge::setHelperPath(script);
    EXPECT_EQ(*runAndWait({"scan"})->reply, PhoneBridge::defaultReply());
    EXPECT_TRUE(children().empty()) << "the helper was ended";
    PhoneBridge::setHelperPath(PHONEWIRE_PATH);
}

TEST_F(PhoneBridgeTest, WordThatIsNotTextIsNeverSent) {
    runAndWait({"scan"});
    const std::vector<int> running = childIds();
    ASSERT_EQ(running.size(), 1u);
    const QString loneSurrogate(QChar(0xD800));
    const auto outcome = runAndWait({"rename", QString::number(file), "s" + loneSurrogate + "x"});
    EXPECT_EQ(outcome->reply->error, QString("A name or path is not valid text and cannot be sent to the phone."));
    EXPECT_EQ(childIds(), running) << "the helper was not restarted";
    phone.reload();
    EXPECT_EQ(phone.object(file)->value("name").toString(), "clip.mp4");
}

TEST_F(PhoneBridgeTest, RestartsPhonewireAfterItDied) {
    runAndWait({"scan"});
    std::vector<std::pair<int, char>> running = children();
    ASSERT_EQ(running.size(), 1u);
    ::kill(running.front().first, SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return children().front().second == 'Z'; }, 30000));
    const auto outcome = runAndWait({});
    EXPECT_FALSE(outcome->reply->error);
    EXPECT_NE(children().front().first, running.front().first);
}

TEST_F(PhoneBridgeTest, RequestsCompleteInTheOrderTheyWereMade) {
    std::vector<int> order;
    for (int i = 0; i < 12; ++i) {
        QStringList words = i % 3 == 0 ? QStringList{"scan"}
                          : i % 3 == 1 ? QStringList{QString::number(internal), QString::number(folder)}
                                       : QStringList{"info", QString::number(file)};
        PhoneBridge::run(words, {}, [&order, i](const PhoneReply&) { order.push_back(i); });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 12; }, 30000));
    std::vector<int> expected(12);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST_F(PhoneBridgeTest, MissingHelperIsAFailedExchange) {
    PhoneBridge::setHelperPath(dir.path() + "/no-such-phonewire");
    EXPECT_EQ(runAndWait({})->reply->error, unavailable);
    // A helper that exits at once: the write meets a closed pipe, which must not end this program.
    PhoneBridge::setHelperPath("/bin/true");
    EXPECT_EQ(runAndWait({})->reply->error, unavailable);
    EXPECT_TRUE(children().empty()) << "the helper was reaped";
    PhoneBridge::setHelperPath(PHONEWIRE_PATH);
    EXPECT_FALSE(runAndWait({})->reply->error);
}

TEST_F(PhoneBridgeTest, LineWithProgressAndErrorIsProgress) {
    // No phonewire writes this; a scripted helper stands in to show how such a line is read.
    const QString script = dir.path() + "/scripted-helper";
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nread line\necho '{\"progress\":0.5,\"error\":\"ignored\"}'\nprintf '{\"name\":\"end\"}'\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PhoneBridge::setHelperPath(script);
    const auto outcome = runAndWait({"get", "1", "/tmp/x"});
    EXPECT_EQ(outcome->progress, std::vector<double>({0.5}));
    EXPECT_EQ(outcome->reply->name, QString("end")) << "the last line ended by the end of output counts";
    EXPECT_FALSE(outcome->reply->error);
    PhoneBridge::setHelperPath(PHONEWIRE_PATH);
}

}  // namespace
