/*
 * Runs fixed argument lists through entryMode and requestedItems and compares the answers with
 * tables. The first takes decoded text and settles on one mode for the run; the second takes the
 * raw bytes and returns URLs in the order given, so that a file name which is not UTF-8 can be
 * followed from argument to URL and back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/EntryModes.h"
#include "common/TestDir.h"
#include "platform/NativePath.h"

namespace {

TEST(EntryModes, SwitchesCountOnlyWhenExact) {
    struct Case {
        QStringList arguments;
        EntryMode expected;
    };
    // The phone parity switch wins over the self-test in either order. A value, another case, a
    // single dash or a leading space makes the argument a different one, which leaves the mode
    // normal.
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

// Paths and file URLs (as desktop entries pass them) become local URLs from their bytes; missing
// items stay for the request to report; switches go, and so does a path cut short by "%00".
TEST(EntryModes, CommandLineItemsArePathsAndFileURLs) {
    TestDir dir({"folder/", "file.txt", "with space/"});
    const QByteArray root = QFile::encodeName(dir.path());
    const QString before = QDir::currentPath();
    // "../file.txt" is resolved against the current directory. The old one is restored before the
    // first check, because a failing ASSERT returns at once and would leave the process here.
    QDir::setCurrent(dir.path("folder"));
    const QList<QByteArray> arguments = {
        "tarnwell", root + "/folder", "--self-testx", root + "/missing", root + "/folder/../file.txt",
        "../file.txt", "file://" + root + "/with%20space", "file://localhost" + root + "/file.txt",
        "file://elsewhere" + root + "/file.txt", "https://example.com/x", "file://" + root + "/a%00b",
        root + "/caf\xE9"};
    const QList<QUrl> urls = requestedItems(arguments);
    QDir::setCurrent(before);
    // Twelve arguments give nine URLs: the program name, the unknown switch and the "%00" path are
    // dropped.
    const QList<QUrl> expected = {
        QUrl::fromLocalFile(dir.path("folder")), QUrl::fromLocalFile(dir.path("missing")),
        QUrl::fromLocalFile(dir.path("file.txt")), QUrl::fromLocalFile(dir.path("file.txt")),
        QUrl::fromLocalFile(dir.path("with space")), QUrl::fromLocalFile(dir.path("file.txt")),
        QUrl::fromEncoded("file://elsewhere" + root + "/file.txt"), QUrl("https://example.com/x"),
        urlFromNativePath(root + "/caf\xE9")};
    // The loop indexes expected by the size of urls, so a difference has to stop the test first.
    ASSERT_EQ(urls.size(), expected.size());
    for (qsizetype i = 0; i < urls.size(); ++i) EXPECT_EQ(urls[i], expected[i]) << i;
    EXPECT_EQ(nativePath(urls.last()), root + "/caf\xE9") << "the bytes of a name that is not UTF-8 survive";
}

}  // namespace
