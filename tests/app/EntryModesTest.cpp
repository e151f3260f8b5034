#include <gtest/gtest.h>

#include <QProcess>

#include "app/EntryModes.h"
#include "common/TestDir.h"

namespace {

TEST(EntryModes, SwitchesCountOnlyWhenExact) {
    struct Case {
        QStringList arguments;
        EntryMode expected;
    };
    const Case cases[] = {
        {{"tarnwell"}, EntryMode::normal},
        {{"tarnwell", "--self-test"}, EntryMode::selfTest},
        {{"tarnwell", "--phone-parity-test"}, EntryMode::phoneParityTest},
        {{"tarnwell", "--self-test", "--phone-parity-test"}, EntryMode::phoneParityTest},
        {{"tarnwell", "--phone-parity-test", "--self-test"}, EntryMode::phoneParityTest},
        {{"tarnwell", "--self-test=1"}, EntryMode::normal},
        {{"tarnwell", "--self-tests"}, EntryMode::normal},
        {{"tarnwell", "--SELF-TEST"}, EntryMode::normal},
        {{"tarnwell", "--Phone-Parity-Test"}, EntryMode::normal},
        {{"tarnwell", "-self-test"}, EntryMode::normal},
        {{"tarnwell", " --self-test"}, EntryMode::normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entryMode(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}

TEST(EntryModes, CommandLineItemsAreExistingPaths) {
    TestDir dir({"folder/", "file.txt"});
    const QStringList arguments = {"tarnwell", dir.path("folder"), "--self-testx", dir.path("missing"),
                                   dir.path("folder/../file.txt")};
    const QList<QUrl> urls = requestedItems(arguments);
    EXPECT_EQ(urls, (QList<QUrl>{QUrl::fromLocalFile(dir.path("folder")), QUrl::fromLocalFile(dir.path("file.txt"))}));
}

TEST(EntryModes, UnbuiltSelfCheckModesSayso) {
    struct Case {
        QStringList arguments;
        QString mentions;
    };
    const Case cases[] = {
        {{"--self-test"}, "--self-test"},
        {{"--phone-parity-test"}, "--phone-parity-test"},
        {{"--self-test", "--phone-parity-test"}, "--phone-parity-test"},
    };
    for (const Case& c : cases) {
        QProcess process;
        process.start(TARNWELL_PATH, c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), 1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(out.count('\n'), 1) << out.toStdString();
        EXPECT_TRUE(out.contains(c.mentions) && out.contains("not built yet")) << out.toStdString();
    }
}

}  // namespace
