#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/TestDir.h"
#include "platform/Defaults.h"

namespace {

class DefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        usePrivateHome();
        Defaults::resetForTesting();
    }
    void TearDown() override { Defaults::resetForTesting(); }

    // A fresh read from disk, as another process or the next launch would see it.
    static Defaults reread(const QString& suite) { return Defaults(suite); }
};

TEST_F(DefaultsTest, ListsKeepTheirShapeAcrossAReload) {
    Defaults& defaults = Defaults::standard();
    defaults.setStringList("empty", {});
    defaults.setStringList("one", {"/home/a"});
    defaults.setStringList("two", {"/a", "/b"});

    Defaults again = reread(Defaults::standardSuite);
    EXPECT_FALSE(again.stringList("absent").has_value());
    ASSERT_TRUE(again.stringList("empty").has_value());
    EXPECT_TRUE(again.stringList("empty")->isEmpty());
    EXPECT_EQ(again.stringList("one"), QStringList{"/home/a"});
    EXPECT_EQ(again.stringList("two"), (QStringList{"/a", "/b"}));
}

TEST_F(DefaultsTest, TypedValuesRoundTrip) {
    Defaults& defaults = Defaults::standard();
    defaults.setBool("flag", true);
    defaults.setNumber("width", 312.5);
    defaults.setString("lastFolder", "/tmp/x y");
    defaults.setDictionary("colors", {{"/a", "red"}, {"/b", 3}});

    Defaults again = reread(Defaults::standardSuite);
    EXPECT_EQ(again.boolValue("flag"), true);
    EXPECT_EQ(again.numberValue("width"), 312.5);
    EXPECT_EQ(again.stringValue("lastFolder"), QString("/tmp/x y"));
    const auto colors = again.dictionary("colors");
    ASSERT_TRUE(colors.has_value());
    EXPECT_EQ(colors->value("/a").toString(), "red");
    EXPECT_EQ(colors->value("/b").toInt(), 3);
    // A value of another type reads as absent rather than as a guess.
    EXPECT_FALSE(again.stringValue("width").has_value());
    EXPECT_FALSE(again.stringList("lastFolder").has_value());
}

TEST_F(DefaultsTest, SuitesAreSeparateFiles) {
    Defaults::standard().setStringList("pinnedFolders.v1", {"/real"});
    Defaults::suite("local.merrit.tarnwell.testsession").setStringList("pinnedFolders.v1", {"/test"});
    EXPECT_EQ(reread(Defaults::standardSuite).stringList("pinnedFolders.v1"), QStringList{"/real"});
    EXPECT_EQ(reread("local.merrit.tarnwell.testsession").stringList("pinnedFolders.v1"), QStringList{"/test"});
}

TEST_F(DefaultsTest, CorruptFileIsKeptAsideAndReadsEmpty) {
    const QString path = Defaults(Defaults::standardSuite).filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    Defaults defaults(Defaults::standardSuite);
    EXPECT_FALSE(defaults.contains("anything"));
    defaults.setBool("after", true);
    EXPECT_EQ(reread(Defaults::standardSuite).boolValue("after"), true);
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"*.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
}

}  // namespace
