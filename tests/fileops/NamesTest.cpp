#include <gtest/gtest.h>

#include <QSet>

#include "fileops/CollisionNames.h"
#include "fileops/NameRules.h"

namespace {

NameTaken takenFrom(const QSet<QByteArray>& names) {
    return [names](const QByteArray& name) { return names.contains(name); };
}

TEST(CollisionNames, CopiesGetCopyBeforeTheLastExtension) {
    const QSet<QByteArray> folder = {"hello.txt", "hello - Copy.txt", "Photos.2024", "README", "archive.tar.gz",
                                     "notes.", ".profile", "\xff.txt"};
    struct Case {
        QByteArray name;
        bool folder;
        QByteArray expected;
    };
    const Case cases[] = {
        {"hello.txt", false, "hello - Copy (2).txt"},
        {"Photos.2024", true, "Photos.2024 - Copy"},
        {"README", false, "README - Copy"},
        {"notes.md", false, "notes.md"},
        {"archive.tar.gz", false, "archive.tar - Copy.gz"},
        {"notes.", false, "notes. - Copy"},
        {".profile", false, ".profile - Copy"},
        {"\xff.txt", false, "\xff - Copy.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(copyName(c.name, c.folder, takenFrom(folder)), c.expected) << c.name.constData();

    QSet<QByteArray> crowded = {"a.txt", "a - Copy.txt"};
    for (int n = 2; n <= 12; ++n) crowded.insert("a - Copy (" + QByteArray::number(n) + ").txt");
    EXPECT_EQ(copyName("a.txt", false, takenFrom(crowded)), "a - Copy (13).txt");
}

TEST(CollisionNames, NewItemsAreNumberedFromTwo) {
    struct Case {
        QSet<QByteArray> present;
        QByteArray expected;
    };
    const Case cases[] = {
        {{}, "New Folder"},
        {{"New Folder"}, "New Folder (2)"},
        {{"New Folder", "New Folder (2)"}, "New Folder (3)"},
        {{"New Folder (2)"}, "New Folder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberedName("New Folder", true, takenFrom(c.present)), c.expected) << c.expected.constData();
    EXPECT_EQ(numberedName("Archive.zip", false, takenFrom({"Archive.zip"})), "Archive (2).zip");
}

TEST(NameRules, TypedNames) {
    for (const QString& name : QStringList{".", "..", "a/b", "a:b", QString("a") + QChar(u'\0') + "b", "/"})
        EXPECT_FALSE(isAcceptableName(name)) << name.toStdString();
    for (const QString& name : QStringList{" ", ".hidden", "...", "caf\u00e9", "a\\b", "New Folder (2)"})
        EXPECT_TRUE(isAcceptableName(name)) << name.toStdString();
}

TEST(NameRules, TheEditorPreselectsTheStem) {
    struct Case {
        QString name;
        bool directory;
        int length;
    };
    const Case cases[] = {
        {"report.final.pdf", false, 12}, {".profile", false, 8},       {"Makefile", false, 8},
        {"archive.", false, 7},          {"photos.2024", true, 11},    {"Tool.app", false, 4},
        {"\U0001F4C1 x.txt", false, 4},  // a character outside the basic plane counts two UTF-16 units
    };
    for (const Case& c : cases) {
        const TextRange range = filenameStemRange(c.name, c.directory);
        EXPECT_EQ(range.start, 0);
        EXPECT_EQ(range.length, c.length) << c.name.toStdString();
    }
}

}  // namespace
