/*
 * Builds a real folder tree with links in it, plans the opening of various requests, and compares
 * each plan, written out as lines of text, with the expected lines. The grouping rests on
 * ExternalOpenPlan::identity, tested on its own at the end: two spellings of one existing place
 * must share an identity, or they would open as two folders.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

#include "app/ExternalOpenRequests.h"
#include "common/TestDir.h"

namespace {

struct OpenPlan : ::testing::Test {
    TestDir dir{{"docs/a.txt", "docs/b.txt", "Tool.app/Contents/", "empty/"}};
    QUrl at(const QString& relative) const { return QUrl::fromLocalFile(dir.path(relative)); }
    void SetUp() override {
        ASSERT_EQ(::symlink(QFile::encodeName(dir.path("docs")), QFile::encodeName(dir.path("docs-link"))), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(dir.path("Tool.app")), QFile::encodeName(dir.path("tool-link"))), 0);
        // The target must not exist: several cases need a link that cannot be resolved.
        ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(dir.path("dangling"))), 0);
    }

    // Each folder as "folder: selected, selected", names relative to the test folder.
    QStringList described(const ExternalOpenPlan& plan) const {
        // With its trailing slash this does not match the test folder's own path, which therefore
        // stays whole in the output.
        const QString base = dir.path() + '/';
        QStringList lines;
        for (const ExternalFolderRequest& request : plan.folders) {
            QStringList names;
            for (const QUrl& url : request.selection) names.append(url.toLocalFile().remove(base));
            lines.append(request.folder.toLocalFile().remove(base) + ": " + names.join(", "));
        }
        for (const QUrl& url : plan.unavailable) lines.append("unavailable " + url.toLocalFile().remove(base));
        return lines;
    }
};

TEST_F(OpenPlan, GroupsByTheFolderEachRequestShows) {
    struct Case {
        const char* what;
        QStringList requested;
        QStringList expected;
        // Left out of most cases; when true, a folder is selected in its parent instead of being
        // shown itself.
        bool reveal = false;
    };
    // Groups keep the spelling that came first, as "docs-link" does when "docs" follows it. A
    // folder asked for along with one of its files gives one group with the file selected, in
    // either order. Repeats merge among existing items but are kept among missing ones.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"files of one folder", {"docs/a.txt", "docs/b.txt"}, {"docs: docs/a.txt, docs/b.txt"}},
        {"a folder, then a file in it", {"docs", "docs/a.txt"}, {"docs: docs/a.txt"}},
        {"a file, then its folder", {"docs/a.txt", "docs"}, {"docs: docs/a.txt"}},
        {"the same file twice", {"docs/b.txt", "docs/./b.txt"}, {"docs: docs/b.txt"}},
        {"a link to a folder merges with it", {"docs-link", "docs"}, {"docs-link: "}},
        {"a folder through ..", {"empty/../docs", "docs/"}, {"docs: "}},
        {"a bundle and a link to one", {"Tool.app", "tool-link"}, {": Tool.app, tool-link"}},
        {"a dangling link is selected", {"dangling"}, {": dangling"}},
        {"missing paths, repeats kept", {"gone", "gone"}, {"unavailable gone", "unavailable gone"}},
        {"reveal selects folders", {"docs", "empty"}, {": docs, empty"}, true},
    };
    for (const Case& c : cases) {
        QList<QUrl> urls;
        for (const QString& name : c.requested) urls.append(at(name));
        QStringList expected = c.expected;
        // The test folder itself has no name relative to itself.
        for (QString& line : expected)
            if (line.startsWith(':')) line.prepend(dir.path());
        EXPECT_EQ(described(ExternalOpenPlan(urls, c.reveal)), expected) << c.what;
    }
    // An address that is not a local file leads to no folder.
    EXPECT_TRUE(ExternalOpenPlan({QUrl("https://example.com/")}).folders.isEmpty());
}

// Existing paths are compared by what they lead to, so a link equals its target. A path that does
// not exist is only tidied as text: "/no/such/../place/" becomes "/no/place". The bytes FF and FE
// would both turn into the same replacement character if decoded as text, so identities have to be
// built from bytes.
TEST_F(OpenPlan, IdentityResolvesWhatExistsAndStandardizesTheRest) {
    EXPECT_EQ(ExternalOpenPlan::identity(at("docs/")), ExternalOpenPlan::identity(at("docs")));
    EXPECT_EQ(ExternalOpenPlan::identity(at("docs-link")), ExternalOpenPlan::identity(at("docs")));
    // The target is missing, so the link stands for itself; it can then be selected where it lies.
    EXPECT_NE(ExternalOpenPlan::identity(at("dangling")), ExternalOpenPlan::identity(QUrl::fromLocalFile("/nowhere")));
    EXPECT_EQ(ExternalOpenPlan::identity(QUrl::fromLocalFile("/no/such/../place/")).toStdString(), "/no/place");
    // Names that are not text stay apart.
    EXPECT_NE(ExternalOpenPlan::identity(QUrl::fromEncoded("file:///no/%FF")),
              ExternalOpenPlan::identity(QUrl::fromEncoded("file:///no/%FE")));
}

}  // namespace
