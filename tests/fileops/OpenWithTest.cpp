/*
 * Follows "Open with" from the choice of applications to the program that receives the file.
 * canOpenWith and openWithChoices are tried on made-up entries and a fake ApplicationLookup. The
 * window tests use the real menu with two shell scripts that a global environment registers as
 * applications before the first test. A script writes down its arguments, and the tests wait for
 * that record to learn what was opened. In the window tests the listing comes first, then the
 * selection, then menuFor, which waits for the lookup to finish before entries are read.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "common/Waiting.h"
#include "explorer/Explorer.h"
#include "fileops/ListedWindow.h"
#include "fileops/OpenWith.h"
#include "fileops/Recorded.h"
#include "platform/Dialogs.h"

namespace {

// Two more applications for plain text, beside the recorder of the opening tests (the default
// for text/plain): each writes the arguments it receives, one per line, to a file of its own.
// GIO learns which installed applications open a type from the folder's "mimeinfo.cache", which
// the desktop's tools keep up to date; here the test writes it.
struct TextApplications : ::testing::Environment {
    // Static, so that tests reach the paths without an instance; empty until SetUp has run.
    static inline QString folder;
    static QString record(const QString& name) { return folder + "/" + name + ".received"; }
    // "Writer 10" becomes "tarnwell-test-writer-10.desktop".
    static QString id(const QString& name) { return "tarnwell-test-" + name.toLower().replace(' ', '-') + ".desktop"; }
    // Depends on XDG_DATA_HOME being set before the tests start, as the entries are written below
    // it.
    static QString entry(const QString& name) { return qEnvironmentVariable("XDG_DATA_HOME") + "/applications/" + id(name); }
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // records.
        folder = QDir::tempPath() + "/tarnwell-open-with-" + QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(folder);
        QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME") + "/applications");
        // Writer 10 comes first here and in the cache below, so a menu with Writer 2 above it must
        // have sorted the names itself, and by number.
        for (const QString& name : {QStringLiteral("Writer 10"), QStringLiteral("Writer 2")}) {
            const QString script = folder + "/" + name + ".sh";
            QFile scriptFile(script);
            ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
            // The quoted "$@" keeps each argument whole even with spaces in it. The record's path
            // is quoted too, because the application's name holds a space.
            scriptFile.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record(name).toUtf8() + "'; done\n");
            scriptFile.close();
            // The script is started as a program, so it needs the execute permission.
            scriptFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile desktop(entry(name));
            ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
            // The script's path holds a space and is therefore quoted; %F stands for the chosen
            // files, each as an argument of its own.
            desktop.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec='" + script.toUtf8() +
                          "' %F\nMimeType=text/plain;\n");
        }
        // Opening for writing empties the file, so the recorder has to be listed again beside the
        // two writers.
        QFile cache(qEnvironmentVariable("XDG_DATA_HOME") + "/applications/mimeinfo.cache");
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write("[MIME Cache]\ntext/plain=tarnwell-test-recorder.desktop;" + id("Writer 10").toUtf8() + ";" +
                    id("Writer 2").toUtf8() + ";\n");
    }
    void TearDown() override { QDir(folder).removeRecursively(); }
};
// Runs while static objects are set up, before the tests start. GoogleTest takes ownership of the
// environment and deletes it.
const auto* textApplications = ::testing::AddGlobalTestEnvironment(new TextApplications);

// A file that is not there yet gives an empty list, so a waiting test can call this until the
// script has written.
QStringList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The path is made up; nothing exists there.
Entry file(const QString& name) {
    Entry entry;
    entry.url = QUrl::fromLocalFile("/x/" + name);
    return entry;
}
Entry folder(const QString& name, bool package) {
    Entry entry = file(name);
    entry.directory = true;
    entry.package = package;
    return entry;
}

TEST(OpenWithChoices, OnlyFilesAndDocumentPackagesCanBeOpenedWith) {
    struct Case {
        QList<Entry> entries;
        bool expected;
    };
    // An empty selection has nothing to open, and one plain folder rules out the whole selection.
    // A package counts as a document unless it ends in .app, in capitals or not.
    const Case cases[] = {
        {{}, false},
        {{file("a.txt")}, true},
        {{file("a.txt"), file("b.png")}, true},
        {{file("a.txt"), folder("Photos", false)}, false},
        {{folder("Thing.app", true)}, false},
        {{folder("Thing.APP", true)}, false},
        {{folder("Slides.key", true)}, true},
    };
    for (const Case& c : cases) {
        QStringList names;
        for (const Entry& entry : c.entries) names.append(entry.name());
        EXPECT_EQ(canOpenWith(c.entries), c.expected) << names.join(',').toStdString();
    }
}

// The applications that open every file, the shared default first (also when one file's own
// list lacks it), then by name as the file browser orders names, then by path; entry files that
// are gone are left out.
TEST(OpenWithChoices, SharedApplicationsInMenuOrder) {
    using App = Workspace::Application;
    const App editor{"editor", "Editor", "/apps/editor.desktop", ""};
    const App viewer2{"viewer2", "Viewer 2", "/apps/viewer2.desktop", ""};
    const App viewer10{"viewer10", "Viewer 10", "/apps/viewer10.desktop", ""};
    // Has the id and name of viewer10 and differs only in its path, so the path alone tells the
    // two apart and orders them.
    const App viewerCopy{"viewer10", "Viewer 10", "/opt/viewer10.desktop", ""};
    const App gone{"gone", "Gone", "/apps/gone.desktop", ""};
    const App painter{"painter", "Painter", "/apps/painter.desktop", ""};
    const QUrl text = QUrl::fromLocalFile("/x/a.txt"), image = QUrl::fromLocalFile("/x/b.png"),
               other = QUrl::fromLocalFile("/x/c.txt");
    // Stands in for the desktop: which applications open a file, which is its default, and whether
    // an entry file still exists.
    ApplicationLookup lookup;
    // The lists are out of order on purpose and each names the application whose entry file is
    // gone.
    lookup.capable = [&](const QUrl& url) -> QList<App> {
        if (url == image) return {painter, viewer10, viewer2, gone};
        if (url == other) return {viewer2, viewer10, gone};
        return {viewer10, gone, viewerCopy, viewer2, editor};
    };
    lookup.preferred = [&](const QUrl& url) -> std::optional<App> {
        if (url == image) return painter;
        return editor;
    };
    lookup.installed = [&](const QByteArray& path) { return path != gone.path; };
    const auto names = [](const OpenWithChoices& choices) {
        QStringList shown;
        for (const App& app : choices.applications) shown.append(app.name + " " + QString::fromUtf8(app.path));
        return shown;
    };

    OpenWithChoices one = openWithChoices({text}, lookup);
    EXPECT_TRUE(one.firstIsDefault);
    // The default leads, 2 comes before 10 by number, and the two equal names are ordered by path,
    // /apps before /opt.
    EXPECT_EQ(names(one), QStringList({"Editor /apps/editor.desktop", "Viewer 2 /apps/viewer2.desktop",
                                       "Viewer 10 /apps/viewer10.desktop", "Viewer 10 /opt/viewer10.desktop"}));

    OpenWithChoices mixed = openWithChoices({text, image}, lookup);
    EXPECT_FALSE(mixed.firstIsDefault) << "the two files have different defaults";
    // Only what both lists hold is left. Painter opens just the image, and viewerCopy is missing
    // although the image's list holds an application with the same id.
    EXPECT_EQ(names(mixed), QStringList({"Viewer 2 /apps/viewer2.desktop", "Viewer 10 /apps/viewer10.desktop"}));

    OpenWithChoices sameDefault = openWithChoices({text, other}, lookup);
    EXPECT_TRUE(sameDefault.firstIsDefault);
    EXPECT_EQ(names(sameDefault), QStringList({"Editor /apps/editor.desktop", "Viewer 2 /apps/viewer2.desktop",
                                               "Viewer 10 /apps/viewer10.desktop"}))
        << "the default is listed though the second file's list lacks it";
}

struct OpenWith : ::testing::Test {
    // Holds spaces, a quote and two command substitutions, so it reaches a program unchanged only
    // if no shell interprets it on the way.
    const QString oddName = "it's $(touch pwned) `id`.txt";
    TestDir dir{{"notes.txt", "folder/"}};
    Explorer window{QUrl::fromLocalFile(dir.path())};
    void SetUp() override {
        // Created before the listing, since selectNames finds only items that have a row.
        dir.create({oddName});
        showListing(window);
        Dialogs::startScript();
    }
    void TearDown() override { Dialogs::stopScript(); }

    // The menu once its applications have been looked up (off the window's thread).
    std::unique_ptr<QMenu> menuFor(const QStringList& names) {
        selectNames(window, names);
        auto menu = std::make_unique<QMenu>();
        menu->addAction(window.openWithMenu(window.selected(), menu.get()));
        // A disabled item has no submenu and nothing to wait for. Otherwise the first entry is a
        // placeholder until the lookup is done. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        if (QMenu* submenu = menu->actions().first()->menu())
            EXPECT_TRUE(waitUntil([&] { return submenu->actions().first()->text() != "Looking for applications\u2026"; }));
        return menu;
    }
};

TEST_F(OpenWith, ListsTheDesktopsApplicationsAndOpensWithTheChosenOne) {
    auto menu = menuFor({oddName});
    QAction* item = menu->actions().first();
    EXPECT_EQ(item->text(), "Open with");
    ASSERT_TRUE(item->isEnabled());
    ASSERT_NE(item->menu(), nullptr);
    const QList<QAction*> entries = item->menu()->actions();
    // The recorder, the two writers, the separator and "Other…" make five; further installed
    // applications may add more.
    ASSERT_GE(entries.size(), 5);
    EXPECT_EQ(entries.first()->text(), "Recorder (Default)");
    EXPECT_TRUE(entries[entries.size() - 2]->isSeparator());
    EXPECT_EQ(entries.last()->text(), "Other\u2026");
    QStringList titles;
    for (QAction* entry : entries) titles.append(entry->text());
    EXPECT_LT(titles.indexOf("Writer 2"), titles.indexOf("Writer 10")) << titles.join(" | ").toStdString();
    QAction* writer = entries[titles.indexOf("Writer 2")];
    // The tool tip gives the path of the entry file, which tells applications of the same name
    // apart.
    EXPECT_EQ(writer->toolTip(), TextApplications::entry("Writer 2"));

    writer->trigger();
    // The script runs as a process of its own, so its record appears some time after the trigger.
    ASSERT_TRUE(QTest::qWaitFor([] { return !lines(TextApplications::record("Writer 2")).isEmpty(); }, 10000));
    // One line means one argument: the odd name was neither split nor changed.
    EXPECT_EQ(lines(TextApplications::record("Writer 2")), QStringList{dir.path(oddName)});
    EXPECT_FALSE(QFile::exists(dir.path("pwned")));
    EXPECT_TRUE(recorded("alert").isEmpty());
}

TEST_F(OpenWith, OtherOpensWithAnyApplicationOnce) {
    auto menu = menuFor({"notes.txt"});
    // The action belongs to the submenu, so menu is kept to the end of the test, where the action
    // is triggered again.
    QAction* other = menu->actions().first()->menu()->actions().last();

    other->trigger();  // cancelled
    // No answer was queued, so the file dialog counts as cancelled; its title and text are still
    // recorded.
    ASSERT_EQ(recorded("open").size(), 1);
    EXPECT_EQ(recorded("open")[0].title, "Choose an application");
    EXPECT_EQ(recorded("open")[0].text,
              "Open the selected item(s) with this application. The default app will stay unchanged.");

    // The answer is the application's desktop entry, not the script it starts.
    Dialogs::pushFilesAnswer({TextApplications::entry("Writer 10")});
    other->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return !lines(TextApplications::record("Writer 10")).isEmpty(); }, 10000));
    EXPECT_EQ(lines(TextApplications::record("Writer 10")), QStringList{dir.path("notes.txt")});
    // A fresh menu looks the applications up again, so a default changed by "Other…" would show
    // here.
    auto again = menuFor({"notes.txt"});
    EXPECT_EQ(again->actions().first()->menu()->actions().first()->text(), "Recorder (Default)") << "the default stays";

    // Something that is no application is said so.
    Dialogs::pushFilesAnswer({dir.path("notes.txt")});
    // A text file is no desktop entry, so the choice ends in a single alert.
    other->trigger();
    ASSERT_EQ(recorded("alert").size(), 1);
    EXPECT_EQ(recorded("alert")[0].title, "Cannot open with this application");
}

TEST_F(OpenWith, FoldersAndNothingDisableTheItem) {
    // Nothing selected, a folder alone, and a file together with a folder: each leaves the item
    // disabled and without a submenu.
    for (const QStringList& names : {QStringList{}, QStringList{"folder"}, QStringList{"notes.txt", "folder"}}) {
        auto menu = menuFor(names);
        EXPECT_FALSE(menu->actions().first()->isEnabled()) << names.join(',').toStdString();
        EXPECT_EQ(menu->actions().first()->menu(), nullptr) << names.join(',').toStdString();
    }
}

}  // namespace
