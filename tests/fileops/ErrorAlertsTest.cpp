#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/FailureLines.h"
#include "fileops/ListedWindow.h"
#include "platform/Dialogs.h"

namespace {

TEST(ErrorAlerts, BatchFailuresAreOneLinePerItemInOrder) {
    struct Case {
        const char* name;
        QList<ItemFailure> failures;
        QString expected;
    };
    const Case cases[] = {
        {"none", {}, ""},
        {"one", {{"a.txt", "Permission denied"}}, "a.txt: Permission denied"},
        {"in the order they failed",
         {{"b.txt", "No such file or directory"}, {"a.txt", "File exists"}},
         "b.txt: No such file or directory\na.txt: File exists"},
        {"names keep their own colons and spaces",
         {{"x: y .txt", "Is a directory"}, {"", "Read-only file system"}},
         "x: y .txt: Is a directory\n: Read-only file system"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureLines(c.failures).toStdString(), c.expected.toStdString()) << c.name;
    EXPECT_EQ(errorLines({"Permission denied", "No space left on device"}).toStdString(),
              "Permission denied\nNo space left on device");
}

TEST(ErrorAlerts, ABatchOfRealFailuresUsesTheSystemsSentences) {
    // A batch that goes on past each failure, as the file commands do: make a folder of each name.
    TestDir dir({"taken/", "file.txt"});
    QList<ItemFailure> failures;
    for (const char* name : {"taken", "fresh", "file.txt/inside", "missing/inside"}) {
        if (::mkdir(QFile::encodeName(dir.path(name)).constData(), 0755) != 0)
            failures.append({name, systemErrorText(errno)});
    }
    EXPECT_EQ(failureLines(failures).toStdString(),
              "taken: File exists\nfile.txt/inside: Not a directory\nmissing/inside: No such file or directory");
}

TEST(ErrorAlerts, ShowErrorIsOneAlertWithTitleAndText) {
    TestDir dir;
    Explorer window{QUrl::fromLocalFile(dir.path())};
    Dialogs::startScript();
    window.showError("Could not copy", failureLines({{"a.txt", "File exists"}}));
    const QList<Dialogs::Record> records = Dialogs::records();
    Dialogs::stopScript();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind.toStdString(), "alert");
    EXPECT_EQ(records[0].title.toStdString(), "Could not copy");
    EXPECT_EQ(records[0].text.toStdString(), "a.txt: File exists");
}

QStringList selectedNames(const Explorer& window) {
    QStringList names;
    for (const Entry& entry : window.selected()) names.append(entry.name());
    return names;
}

TEST(ErrorAlerts, SelectURLFindsTheItemAlsoThroughALink) {
    TestDir dir({"real/", "real/a.txt", "real/b.txt"});
    ASSERT_TRUE(QFile::link(dir.path("real"), dir.path("via")));
    Explorer window{QUrl::fromLocalFile(dir.path("real"))};
    showListing(window);

    window.selectURL(QUrl::fromLocalFile(dir.path("real/b.txt")));
    EXPECT_EQ(selectedNames(window), QStringList{"b.txt"});

    window.selectURL(QUrl::fromLocalFile(dir.path("via/a.txt")));
    EXPECT_EQ(selectedNames(window), QStringList{"a.txt"}) << "reached through a link to its folder";

    window.selectURL(QUrl::fromLocalFile(dir.path("real/gone.txt")));
    EXPECT_EQ(selectedNames(window), QStringList{"a.txt"}) << "an item not listed leaves the selection";
}

TEST(ErrorAlerts, SelectURLPrefersTheItemToALinkListedBeforeIt) {
    TestDir dir({"b.txt"});
    ASSERT_TRUE(QFile::link(dir.path("b.txt"), dir.path("a-link")));
    Explorer window{QUrl::fromLocalFile(dir.path())};
    showListing(window);
    ASSERT_LT(rowOf(window, "a-link"), rowOf(window, "b.txt"));
    window.selectURL(QUrl::fromLocalFile(dir.path("b.txt")));
    EXPECT_EQ(selectedNames(window), QStringList{"b.txt"});
}

}  // namespace
