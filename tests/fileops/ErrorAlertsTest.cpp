/*
 * Checks how file failures reach the user: how the errors of a batch fold into a few lines of
 * text, how the alert that carries them looks, and how the window then selects an item by its URL.
 * The text tests feed errors to failureLines and errorLines, in one case errors from real mkdir
 * calls. The window tests open an Explorer over a temporary folder, and those that select items
 * call showListing first. Alerts are watched in two ways: as real modal dialogs through
 * answerNextAlert, which needs Dialogs unscripted, or as records kept between startScript and
 * stopScript.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>

#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/FailureLines.h"
#include "fileops/ListedWindow.h"
#include "platform/Dialogs.h"

namespace {

// One line per error: a single item keeps its "name: error" line; an error many items share
// is one line with their count and first names; identical lines collapse; and however many
// errors a batch meets, the alert stays a few lines long.
TEST(ErrorAlerts, BatchFailuresAreOneLinePerError) {
    const auto many = [](int count, const QString& error) {
        QList<ItemFailure> failures;
        for (int i = 1; i <= count; ++i) failures.append(ItemFailure{QStringLiteral("f%1.txt").arg(i), error});
        return failures;
    };
    // The other error goes in at index 1, between f1.txt and f2.txt, so the expected text shows
    // that a shared line gathers items that are not neighbours and stands where its error first
    // came.
    QList<ItemFailure> mixed = many(3, "File exists");
    mixed.insert(1, ItemFailure{"b.txt", "Permission denied"});
    // Thirteen failures with twelve different errors. Nine get a line; errors 10, 11 and 12 are
    // left, and since both v12 and w met error 12, the last line counts 4 items, not 3 errors.
    QList<ItemFailure> varied;
    for (int i = 1; i <= 12; ++i) varied.append(ItemFailure{QStringLiteral("v%1").arg(i), QStringLiteral("Error %1").arg(i)});
    varied.append(ItemFailure{"w", "Error 12"});
    // Shortening must not split this pair. A 64-unit name keeps 30 units before the ellipsis and
    // 17 after it; for 29 letters and 11 emoji both cuts would fall inside an emoji, so 29 units
    // and 8 whole emoji (16 units) stay.
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");  // one character, two UTF-16 units
    struct Case {
        const char* name;
        QList<ItemFailure> failures;
        QString expected;
    };
    // A shared line names at most three items: with exactly three there is no "more", with 2,000
    // the other 1,997 are only counted, and both numbers are grouped with a comma.
    const Case cases[] = {
        {"none", {}, ""},
        {"one", {{"a.txt", "Permission denied"}}, "a.txt: Permission denied"},
        {"different errors, in the order they came",
         {{"b.txt", "No such file or directory"}, {"a.txt", "File exists"}, {"c", "Is a directory"}},
         "b.txt: No such file or directory\na.txt: File exists\nc: Is a directory"},
        {"a sentence that names its item says the name once",
         {{"Victim", "\u201CVictim\u201D now names another item than the one chosen, so it was left as it is."}},
         "\u201CVictim\u201D now names another item than the one chosen, so it was left as it is."},
        {"a sentence that names another item keeps the item's own name",
         {{"a.txt", "\u201Ca.txt.bak\u201D is in the way"}, {"b", "\u201Cb\u201D is in the way"}},
         "a.txt: \u201Ca.txt.bak\u201D is in the way\n\u201Cb\u201D is in the way"},
        {"names keep their own colons and spaces",
         {{"x: y .txt", "Is a directory"}, {"", "Read-only file system"}},
         "x: y .txt: Is a directory\n: Read-only file system"},
        {"an error shared, another between", mixed,
         "3 items (f1.txt, f2.txt, f3.txt): File exists\nb.txt: Permission denied"},
        {"two thousand with one error", many(2000, "File exists"),
         "2,000 items (f1.txt, f2.txt, f3.txt and 1,997 more): File exists"},
        {"long names in a shared line are shortened in their middle",
         {{QString(60, 'a') + ".txt", "File exists"}, {QString(29, 'b') + smile.repeated(11), "File exists"}},
         "2 items (" + QString(30, 'a') + "\u2026" + QString(13, 'a') + ".txt, " + QString(29, 'b') + "\u2026" +
             smile.repeated(8) + "): File exists"},
        {"past ten errors the rest are counted", varied,
         "v1: Error 1\nv2: Error 2\nv3: Error 3\nv4: Error 4\nv5: Error 5\nv6: Error 6\nv7: Error 7\nv8: Error 8\n"
         "v9: Error 9\n4 more items failed for other reasons"},
    };
    // Compared as std::string so that a failure prints readable text.
    for (const Case& c : cases) EXPECT_EQ(failureLines(c.failures).toStdString(), c.expected.toStdString()) << c.name;

    const QString flush = "The file system at \u201C/mnt\u201D could not store the copy on its disk: Input/output error.";
    // errorLines gets errors without item names, so a shared error shows only its count. In the
    // second list the repeated error stands first and last; its line keeps the first place, and
    // the error met once has no count.
    EXPECT_EQ(errorLines(QStringList(200, flush)).toStdString(), ("200 items: " + flush).toStdString());
    EXPECT_EQ(errorLines({"Permission denied", "No space left on device", "Permission denied"}).toStdString(),
              "2 items: Permission denied\nNo space left on device");
}

TEST(ErrorAlerts, ABatchOfRealFailuresUsesTheSystemsSentences) {
    // A batch that goes on past each failure, as the file commands do: make a folder of each name.
    TestDir dir({"taken/", "file.txt"});
    QList<ItemFailure> failures;
    // The four names meet, in turn, an existing folder (EEXIST), nothing in the way, a file used
    // as a folder (ENOTDIR) and a missing parent (ENOENT). The second mkdir succeeds and adds no
    // failure, so three lines are expected.
    for (const char* name : {"taken", "fresh", "file.txt/inside", "missing/inside"}) {
        if (::mkdir(QFile::encodeName(dir.path(name)).constData(), 0755) != 0)
            failures.append({name, systemErrorText(errno)});
    }
    EXPECT_EQ(failureLines(failures).toStdString(),
              "taken: File exists\nfile.txt/inside: Not a directory\nmissing/inside: No such file or directory");
}

// What the next modal alert showed, answered by a key once looked at.
struct AlertSeen {
    // The defaults are the values the checks reject, so an alert that was never seen cannot pass.
    bool shown = false, frameless = false, messageBox = true;
    QStringList texts;
};

// Works with a raise that blocks in its alert's own event loop: the timer set beforehand fires
// inside that loop, looks at the active modal widget, notes what it shows, then presses the key so
// that raise can return.
AlertSeen answerNextAlert(int key, const std::function<void()>& raise) {
    AlertSeen seen;
    std::function<void()> look = [&] {
        QWidget* alert = QApplication::activeModalWidget();
        // The alert may not be up yet when the timer first fires; look again in 10 ms.
        if (!alert) return QTimer::singleShot(10, look);
        seen.shown = true;
        seen.frameless = alert->windowFlags().testFlag(Qt::FramelessWindowHint);
        seen.messageBox = qobject_cast<QMessageBox*>(alert) != nullptr;
        // The labels are read before the key is pressed, as the key may close the alert.
        for (const QLabel* label : alert->findChildren<QLabel*>()) seen.texts.append(label->text());
        QTest::keyClick(alert, Qt::Key(key));
        // If the key left the dialog open, it is closed here, or raise would never return. The
        // result -1 is neither Accepted nor Rejected.
        if (auto* dialog = qobject_cast<QDialog*>(alert); dialog && dialog->isVisible()) dialog->done(-1);
    };
    // Has to come before raise, which does not return until the alert is closed.
    QTimer::singleShot(0, look);
    raise();
    return seen;
}

// Every alert and question the window raises is drawn in the window's own look (its own title
// band, no frame of the window manager's): the undo's and the history's alerts, and the
// questions before Move to Trash and Permanently Delete. Return never confirms a deletion.
TEST(ErrorAlerts, AlertsAndQuestionsWearTheWindowsOwnLook) {
    TestDir dir({"a.txt"});
    Explorer window{QUrl::fromLocalFile(dir.path())};
    showListing(window);
    // answerNextAlert waits for a real modal widget, so the test stops here if a script were still
    // running.
    ASSERT_FALSE(Dialogs::isScripted());
    struct Case {
        const char* title;
        std::function<void()> raise;
    };
    // The first two are plain alerts with a given title; the other two are questions whose titles
    // name the selected item.
    const Case cases[] = {
        {"Could not undo", [&] { window.showError("Could not undo", "b.txt: File exists"); }},
        {"Folder unavailable", [&] { window.showError("Folder unavailable", "b.txt: File exists"); }},
        {"Permanently delete a.txt?", [&] { window.permanentlyDeleteAction(); }},
        {"Move \"a.txt\" to Trash?", [&] { window.trashAction(); }},
    };
    for (const Case& c : cases) {
        // The two questions act on the selection, so it is set anew on each pass. Escape has to
        // leave a.txt in place for the next one.
        selectNames(window, {"a.txt"});
        const AlertSeen seen = answerNextAlert(Qt::Key_Escape, c.raise);
        ASSERT_TRUE(seen.shown) << c.title;
        EXPECT_TRUE(seen.frameless) << c.title;
        EXPECT_FALSE(seen.messageBox) << c.title;
        // The alert has no frame to carry a title, so the title is looked for among its labels.
        EXPECT_TRUE(seen.texts.contains(c.title)) << seen.texts.join('|').toStdString();
    }
    selectNames(window, {"a.txt"});
    // Return is pressed on the question itself. The file must still be there and the window idle,
    // which shows that no deletion was begun.
    answerNextAlert(Qt::Key_Return, [&] { window.permanentlyDeleteAction(); });
    EXPECT_TRUE(QFile::exists(dir.path("a.txt"))) << "Return cancels a permanent deletion";
    EXPECT_FALSE(window.busy());
}

TEST(ErrorAlerts, ShowErrorIsOneAlertWithTitleAndText) {
    TestDir dir;
    Explorer window{QUrl::fromLocalFile(dir.path())};
    Dialogs::startScript();
    window.showError("Could not copy", failureLines({{"a.txt", "File exists"}}));
    const QList<Dialogs::Record> records = Dialogs::records();
    // Stopped before the first check, so that a failed assertion cannot leave the script running
    // for later tests.
    Dialogs::stopScript();
    // Ends the test on a wrong count, before records[0] is read.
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

    // The window lists "real", while this URL goes through the link "via"; the two paths differ as
    // text yet lead to the same file.
    window.selectURL(QUrl::fromLocalFile(dir.path("via/a.txt")));
    EXPECT_EQ(selectedNames(window), QStringList{"a.txt"}) << "reached through a link to its folder";

    window.selectURL(QUrl::fromLocalFile(dir.path("real/gone.txt")));
    EXPECT_EQ(selectedNames(window), QStringList{"a.txt"}) << "an item not listed leaves the selection";
}

TEST(ErrorAlerts, SelectURLPrefersTheItemToALinkListedBeforeIt) {
    TestDir dir({"b.txt"});
    // Both rows lead to the same file, so a search that took the first row resolving to b.txt
    // would choose the link.
    ASSERT_TRUE(QFile::link(dir.path("b.txt"), dir.path("a-link")));
    Explorer window{QUrl::fromLocalFile(dir.path())};
    showListing(window);
    // Without the link in the earlier row the test would prove nothing, so the order is checked
    // first.
    ASSERT_LT(rowOf(window, "a-link"), rowOf(window, "b.txt"));
    window.selectURL(QUrl::fromLocalFile(dir.path("b.txt")));
    EXPECT_EQ(selectedNames(window), QStringList{"b.txt"});
}

}  // namespace
