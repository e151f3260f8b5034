#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "common/PrivateBus.h"
#include "common/Waiting.h"
#include "platform/Workspace.h"

namespace {

// Another file manager on a private session bus: it answers ShowItems as told.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    enum class Answer { success, failure, silence };
    Answer answer = Answer::success;
    int calls = 0;

public Q_SLOTS:
    void ShowItems(const QStringList&, const QString&) {
        ++calls;
        if (answer == Answer::failure) sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
        if (answer == Answer::silence) setDelayedReply(true);  // and never answers
    }
};

TEST(Reveal, FallsBackUnlessTheOtherFileManagerShowsTheItems) {
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection asking = QDBusConnection::connectToBus(bus.address, "asking");
    ASSERT_TRUE(asking.isConnected());
    const QList<QUrl> items = {QUrl::fromLocalFile("/tmp/x")};

    int fellBack = 0;
    Workspace::reveal(items, [&] { ++fellBack; }, asking, 300);
    EXPECT_EQ(fellBack, 1) << "nobody owns the name";

    QDBusConnection serving = QDBusConnection::connectToBus(bus.address, "serving");
    FakeFileManager fake;
    ASSERT_TRUE(serving.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serving.registerService("org.freedesktop.FileManager1"));
    // Only the silent one is given a short deadline: on a busy machine an answer may take longer.
    struct Case {
        FakeFileManager::Answer answer;
        int deadline;
        int fallbacks;
    } cases[] = {
        {FakeFileManager::Answer::success, 60000, 0},
        {FakeFileManager::Answer::failure, 60000, 1},
        {FakeFileManager::Answer::silence, 300, 1},
    };
    for (const Case& c : cases) {
        fake.answer = c.answer;
        fake.calls = 0;
        fellBack = 0;
        Workspace::reveal(items, [&] { ++fellBack; }, asking, c.deadline);
        EXPECT_TRUE(waitUntil([&] { return fake.calls == 1 && fellBack == c.fallbacks; })) << int(c.answer);
        spin(300);  // a fallback after all would come now
        EXPECT_EQ(fake.calls, 1) << int(c.answer);
        EXPECT_EQ(fellBack, c.fallbacks) << int(c.answer);
    }

    // The name owned by this very connection: asking would only come back here.
    fellBack = 0;
    Workspace::reveal(items, [&] { ++fellBack; }, serving, 300);
    EXPECT_EQ(fellBack, 1);
    QDBusConnection::disconnectFromBus("asking");
    QDBusConnection::disconnectFromBus("serving");
}

}  // namespace

#include "RevealTest.moc"
