/*
 * Checks the Defaults settings store, mostly by writing through one object and reading through a
 * newly constructed one, so that the checks concern what reached the file and not what the writer
 * still holds. The fixture gives each test a private home and resets the store's shared state
 * before and after it. The later tests bring in trouble: a damaged file, two holders of the same
 * file, saves queued to another thread, numbers that cannot be stored and a folder that cannot be
 * written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include "common/TestDir.h"
#include "platform/Defaults.h"

namespace {

class DefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        // The home is switched before the reset, so nothing the test does with the store
        // afterwards starts from the previous home.
        usePrivateHome();
        Defaults::resetForTesting();
    }
    // standard() and suite() hand out shared instances, which must not carry values over into the
    // next test.
    void TearDown() override { Defaults::resetForTesting(); }

    // A fresh read from disk, as another process or the next launch would see it.
    static Defaults reread(const QString& suite) { return Defaults(suite); }
};

TEST_F(DefaultsTest, ListsKeepTheirShapeAcrossAReload) {
    Defaults& defaults = Defaults::standard();
    // An empty list is the delicate case: it must come back as a present value without elements,
    // while a key never set comes back as no value.
    defaults.setStringList("empty", {});
    defaults.setStringList("one", {"/home/a"});
    defaults.setStringList("two", {"/a", "/b"});

    Defaults again = reread(Defaults::standardSuite);
    EXPECT_FALSE(again.stringList("absent").has_value());
    ASSERT_TRUE(again.stringList("empty").has_value());
    EXPECT_TRUE(again.stringList("empty")->isEmpty());
    EXPECT_EQ(again.stringList("one"), QStringList{"/home/a"});
    // The extra parentheses keep the macro from splitting the braces at their comma; the
    // one-element list above has none and does without.
    EXPECT_EQ(again.stringList("two"), (QStringList{"/a", "/b"}));
}

TEST_F(DefaultsTest, TypedValuesRoundTrip) {
    Defaults& defaults = Defaults::standard();
    defaults.setBool("flag", true);
    // 312.5 has an exact binary form, so the comparison after the reload needs no tolerance.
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
    // Both suites use the same key with different values: if they shared a file, the second save
    // would replace "/real" and the first check would fail.
    Defaults::standard().setStringList("pinnedFolders.v1", {"/real"});
    Defaults::suite("local.merrit.tarnwell.testsession").setStringList("pinnedFolders.v1", {"/test"});
    EXPECT_EQ(reread(Defaults::standardSuite).stringList("pinnedFolders.v1"), QStringList{"/real"});
    EXPECT_EQ(reread("local.merrit.tarnwell.testsession").stringList("pinnedFolders.v1"), QStringList{"/test"});
}

TEST_F(DefaultsTest, DamagedFileIsMovedAsideAndReadsEmpty) {
    const QString path = Defaults(Defaults::standardSuite).filePath();
    // Opening a QFile for writing does not create missing folders, and nothing has been saved yet
    // in this test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    // Closing flushes the buffered bytes, so the next Defaults finds the damaged text on disk.
    file.close();

    // The capture starts before the constructor because loading the file is what reports the
    // damage.
    testing::internal::CaptureStderr();
    Defaults defaults(Defaults::standardSuite);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(".broken"), std::string::npos) << said;
    EXPECT_FALSE(defaults.contains("anything"));
    QFile broken(path + ".broken");
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), QByteArray("{ not json")) << "the damaged file is kept as it was";
    // The store has to stay usable after the damage: a new save goes to the original path and can
    // be read back.
    defaults.setBool("after", true);
    EXPECT_EQ(reread(Defaults::standardSuite).boolValue("after"), true);
}

// Two running instances: each holds the suite, and each save merges into the file as it is.
TEST_F(DefaultsTest, TwoHoldersOfOneFileKeepEachOthersKeys) {
    // Both holders exist before the first save, so whatever one later sees of the other's keys
    // cannot come from its construction.
    Defaults first(Defaults::standardSuite);
    Defaults second(Defaults::standardSuite);
    first.setStringList("pinnedFolders.v1", {"/a", "/b"});
    second.setString("lastFolder", "/tmp");
    EXPECT_EQ(second.stringList("pinnedFolders.v1"), (QStringList{"/a", "/b"})) << "seen by the next read";
    first.setBool("sort.groupByType.v1", true);
    // Removing a key nobody set must not cost the flag that the first holder has just saved.
    second.remove("nothing");

    Defaults third = reread(Defaults::standardSuite);
    EXPECT_EQ(third.stringList("pinnedFolders.v1"), (QStringList{"/a", "/b"}));
    EXPECT_EQ(third.stringValue("lastFolder"), QString("/tmp"));
    EXPECT_EQ(third.boolValue("sort.groupByType.v1"), true);
    EXPECT_EQ(first.stringValue("lastFolder"), QString("/tmp"));
}

// Saves queued from the main thread run on another thread while the main thread goes on
// reading and writing the same suite: every save lands, the queued ones in the order asked,
// and none erases a key the other thread wrote meanwhile.
TEST_F(DefaultsTest, QueuedSavesKeepTheirOrderAndTheOtherThreadsKeys) {
    Defaults& defaults = Defaults::standard();
    constexpr int count = 60;
    for (int i = 0; i < count; ++i) {
        defaults.saveStringLater("queued", QString::number(i));
        // Four keys take turns, so each is written 15 times. The last turn is i = 56 to 59,
        // leaving "direct 0" at 56 and "direct 3" at 59, which is the count - 4 + key expected
        // below.
        defaults.setNumber(QStringLiteral("direct %1").arg(i % 4), i);
        (void)defaults.stringValue("queued");
    }
    // Without this wait the last queued saves might not be in the file yet when it is read again.
    Defaults::finishSavesQueued();
    const Defaults onDisk = reread(Defaults::standardSuite);
    // The cast gives both pointers one type, which a braced list needs in a range-based for.
    for (const Defaults* holder : {static_cast<const Defaults*>(&defaults), &onDisk}) {
        EXPECT_EQ(holder->stringValue("queued"), QString::number(count - 1)) << "the last save asked for wins";
        for (int key = 0; key < 4; ++key)
            EXPECT_EQ(holder->numberValue(QStringLiteral("direct %1").arg(key)), count - 4 + key) << key;
    }
}

TEST_F(DefaultsTest, ValuesReadBackExactly) {
    // U+FEFF at the start of a text is also the byte order mark, which a decoder may drop, so it
    // is tried in front, alone and in the middle. The last text adds a character that takes two
    // UTF-16 units.
    const QString texts[] = {QString(QChar(0xFEFF)) + "x", QString(QChar(0xFEFF)), "a\uFEFFb", "", "\u00e9\U0001F4C1"};
    Defaults& defaults = Defaults::standard();
    for (const QString& text : texts) {
        defaults.setString("text", text);
        defaults.setStringList("list", {text});
        Defaults again = reread(Defaults::standardSuite);
        EXPECT_EQ(again.stringValue("text"), text) << text.toStdString();
        EXPECT_EQ(again.stringList("list"), QStringList{text}) << text.toStdString();
    }

    ASSERT_TRUE(defaults.setNumber("width", 240));
    for (double wild : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(defaults.setNumber("width", wild));
        // One bad element refuses the whole list: the valid 1.0 beside it must not be stored
        // either.
        EXPECT_FALSE(defaults.setList("list", {1.0, wild}));
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
        Defaults again = reread(Defaults::standardSuite);
        EXPECT_EQ(again.numberValue("width"), 240.0) << "the stored number stays";
        // The last pass of the loop above stored texts[4] under "list", and the refused saves must
        // leave it there.
        EXPECT_EQ(again.stringList("list"), QStringList{texts[4]});
    }
}

TEST_F(DefaultsTest, AFailedSaveIsReported) {
    // The settings folder's place is taken by a file, so nothing can be written there.
    const QString folder = QFileInfo(Defaults(Defaults::standardSuite).filePath()).absolutePath();
    // A file cannot be created at a path that a folder holds, so the folder goes first.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Defaults defaults(Defaults::standardSuite);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(defaults.setString("lastFolder", "/tmp"));
    // The report has to name the key whose save failed.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lastFolder"), std::string::npos);
    EXPECT_EQ(defaults.stringValue("lastFolder"), QString("/tmp")) << "this process keeps its value";
    // Takes the blocking file away, so the settings folder can be created at this path again.
    QFile::remove(folder);
}

}  // namespace
