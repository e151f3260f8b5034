#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QSet>

#include <random>

#include "platform/NativePath.h"

namespace {

struct Case {
    QByteArray path;
    bool validText;  // the path is well-formed UTF-8, so fromLocalFile must give the same URL
};

const Case cases[] = {
    {"/", true},
    {"/tmp/plain.txt", true},
    {"/tmp/a b/caf\xc3\xa9", true},
    {"/tmp/x#?%25;[]@!$&'()*+,=:~", true},
    {"/tmp/%zz%", true},
    {"/tmp/\xe2\x80\x8b", true},
    {"/tmp/\xf0\x9f\x93\x81 folder", true},
    {"/tmp/\xff.txt", false},
    {"/tmp/\xc3", false},            // cut-short sequence
    {"/tmp/\xed\xa0\x80", false},    // an encoded surrogate
    {"/tmp/\xc0\xaf", false},        // an overlong "/"
    {"/tmp/\xfe\xff/\x80x", false},
};

TEST(NativePathTest, PathsRoundTripByteForByte) {
    for (const Case& c : cases) {
        const QUrl url = urlFromNativePath(c.path);
        EXPECT_TRUE(url.isLocalFile()) << c.path.toHex().constData();
        EXPECT_EQ(nativePath(url), c.path) << c.path.toHex().constData();
        if (c.validText) {
            EXPECT_EQ(url, QUrl::fromLocalFile(QString::fromUtf8(c.path))) << c.path.toHex().constData();
        }
    }
}

// Leading slashes beyond the first name the same item, and a URL path cannot begin with two.
TEST(NativePathTest, LeadingSlashesCountOnce) {
    const std::pair<QByteArray, QString> cases[] = {
        {"//tmp/x", "/tmp/x"}, {"///tmp//x", "/tmp//x"}, {"//", "/"}, {"//\xff", "/%FF"}};
    for (const auto& [path, expected] : cases) {
        const QUrl url = urlFromNativePath(path);
        EXPECT_TRUE(url.isValid()) << path.constData();
        EXPECT_EQ(url.toEncoded(), "file://" + expected.toLatin1()) << path.constData();
    }
}

// Names that Qt's UTF-8 and URL code change: U+FEFF read as a byte-order mark wherever it
// stands, and the non-characters past the first plane, which QUrl turns into a lone surrogate.
QList<QByteArray> awkwardNames() {
    QList<QByteArray> names = {"\xef\xbb\xbfreport.txt", "rep\xef\xbb\xbfort.txt", "report.txt\xef\xbb\xbf",
                               "\xef\xbb\xbf", "\xef\xbb\xbf\xef\xbb\xbf", "\xef\xbf\xbe\xef\xbf\xbf"};
    for (char32_t plane = 1; plane <= 16; ++plane) {
        for (const char32_t point : {(plane << 16) | 0xFFFE, (plane << 16) | 0xFFFF}) {
            const QByteArray character = QString::fromUcs4(&point, 1).toUtf8();
            names.append(character);
            names.append("a" + character + "\xef\xbb\xbf.txt");
        }
    }
    return names;
}

TEST(NativePathTest, EveryNameGivesBackItsExactBytes) {
    const QUrl folder = urlFromNativePath("/tmp/f");
    const ChildURLs children(folder);
    QSet<QString> keys{pathKey(childURL(folder, "report.txt"))};
    for (const QByteArray& name : awkwardNames()) {
        const QByteArray path = "/tmp/f/" + name;
        const QUrl url = urlFromNativePath(path);
        EXPECT_EQ(nativePath(url), path) << name.toHex(' ').constData();
        EXPECT_EQ(nativeName(url), name) << name.toHex(' ').constData();
        EXPECT_EQ(childURL(folder, name), url) << name.toHex(' ').constData();
        EXPECT_EQ(children(name.constData(), name.size()), url) << name.toHex(' ').constData();
        EXPECT_EQ(displayText(name).toUtf8(), name) << name.toHex(' ').constData();
        EXPECT_EQ(nativePath(QUrl::fromEncoded(url.toEncoded())), path) << name.toHex(' ').constData();
        EXPECT_FALSE(keys.contains(pathKey(url))) << "two names share a key: " << name.toHex(' ').constData();
        keys.insert(pathKey(url));
    }
}

TEST(NativePathTest, NamesThatAreNotTextStayApart) {
    const QUrl ff = urlFromNativePath("/tmp/\xff.txt");
    const QUrl fe = urlFromNativePath("/tmp/\xfe.txt");
    EXPECT_NE(ff, fe);
    EXPECT_EQ(ff.fileName(), QString::fromUtf8("\xef\xbf\xbd.txt"));  // shown with U+FFFD
    EXPECT_EQ(nativeName(ff), QByteArray("\xff.txt"));
}

TEST(NativePathTest, ChildrenAndNames) {
    EXPECT_EQ(nativePath(childURL(urlFromNativePath("/"), "\xff")), QByteArray("/\xff"));
    EXPECT_EQ(nativePath(childURL(urlFromNativePath("/tmp/"), "a%b")), QByteArray("/tmp/a%b"));
    EXPECT_EQ(nativeName(urlFromNativePath("/tmp/dir/")), QByteArray("dir"));
    EXPECT_EQ(nativeName(urlFromNativePath("/")), QByteArray());
    EXPECT_TRUE(nativePath(QUrl("android://phone/1/2")).isEmpty());
    EXPECT_EQ(displayText("a\xff"), QString::fromUtf8("a\xef\xbf\xbd"));
    // A character cut short at the end is shown too, a U+FFFD for each byte, not dropped.
    EXPECT_EQ(displayText("a\xe2"), QString::fromUtf8("a\xef\xbf\xbd"));
    EXPECT_EQ(displayText("\xef\xbb\xbf" "a\xe2\x82"), QString(QChar(0xFEFF)) + u'a' + QString(2, QChar::ReplacementCharacter));
}

// What the name field shows is edited as text; the bytes of what still reads as before stay.
TEST(NativePathTest, EditedNamesKeepTheBytesOfWhatWasNotEdited) {
    struct Case {
        QByteArray original;
        QString edited;
        QByteArray expected;
    };
    const Case cases[] = {
        {"\xff\xfe.txt", QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd.md"), "\xff\xfe.md"},
        {"a\x80" "b", QString::fromUtf8("a\xef\xbf\xbdXb"), "a\x80Xb"},
        // A replacement character typed in between is text like any other.
        {"ab", QString::fromUtf8("a\xef\xbf\xbd" "b"), "a\xef\xbf\xbd" "b"},
        // Characters are kept or replaced whole: "\xf0\x9f\x93\x81" is one, in two UTF-16 units.
        {"\xf0\x9f\x93\x81\xe9", QString::fromUtf8("\xf0\x9f\x93\x81"), "\xf0\x9f\x93\x81"},
        {"\xe9x\xe9", QString::fromUtf8("\xef\xbf\xbd"), "\xe9"},
        {"\xe9\xe9", QString(), ""},
        // A byte-order mark is a character of the name like any other, kept once.
        {"\xef\xbb\xbf" "a.txt", QString(QChar(0xFEFF)) + "b.txt", "\xef\xbb\xbf" "b.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editedNativeName(c.original, c.edited), c.expected) << c.original.toHex().constData();
}

// The name field shows displayText(); a name left as shown must come back byte for byte, so the
// pieces the editor keeps must be the ones the display made, whatever the bytes.
TEST(NativePathTest, ANameLeftAsShownKeepsEveryByte) {
    std::mt19937 random(7);
    const char pool[] = "a.\x80\xbf\xc2\xc3\xa9\xe2\x82\xac\xed\xa0\xf0\x9f\x98\xf4\x90\xff\xc0\xe0";
    for (int round = 0; round < 20000; ++round) {
        QByteArray name;
        for (int i = int(random() % 12); i > 0; --i)
            name += random() % 2 ? pool[random() % (sizeof pool - 1)] : char(random() % 256);
        ASSERT_EQ(editedNativeName(name, displayText(name)), name) << name.toHex().constData();
    }
}

}  // namespace
