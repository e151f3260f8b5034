/*
 * Checks the names made up for copies, new items and links, and the rules for names a user types.
 * copyName, numberedName and linkName each get a wanted name and a NameTaken callback; takenFrom
 * answers that callback from a plain set, so a folder's contents are simply written out in the
 * test. Those names are QByteArray because a name on disk is bytes and need not be valid UTF-8,
 * while nameRefusal and filenameStemRange work on QString.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "fileops/CollisionNames.h"
#include "fileops/NameRules.h"

namespace {

// The set is captured by value, so the callback stays valid after a temporary set passed to it is
// gone. Names are matched byte for byte.
NameTaken takenFrom(const QSet<QByteArray>& names) {
    return [names](const QByteArray& name) { return names.contains(name); };
}

TEST(CollisionNames, CopiesGetCopyBeforeTheLastExtension) {
    // Both "hello.txt" and its first copy are present, so the next copy has to be numbered.
    const QSet<QByteArray> folder = {"hello.txt", "hello - Copy.txt", "Photos.2024", "README", "archive.tar.gz",
                                     "notes.", ".profile", "\xff.txt"};
    struct Case {
        QByteArray name;
        bool folder;
        QByteArray expected;
    };
    // A name that is free, like notes.md, comes back unchanged. The suffix goes before the last
    // extension only; a folder's dot, a leading dot and a trailing dot start no extension, so
    // there it goes at the end. The byte 0xff, which is not UTF-8, must come through as it is.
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

    // The plain copy and the numbers 2 to 12 are taken, so the search has to go on into two digits
    // and stop at 13.
    QSet<QByteArray> crowded = {"a.txt", "a - Copy.txt"};
    for (int n = 2; n <= 12; ++n) crowded.insert("a - Copy (" + QByteArray::number(n) + ").txt");
    EXPECT_EQ(copyName("a.txt", false, takenFrom(crowded)), "a - Copy (13).txt");
}

TEST(CollisionNames, NewItemsAreNumberedFromTwo) {
    struct Case {
        QSet<QByteArray> present;
        QByteArray expected;
    };
    // The first free name wins: when only "New Folder (2)" is present, the plain name is used, not
    // the number after the highest.
    const Case cases[] = {
        {{}, "New Folder"},
        {{"New Folder"}, "New Folder (2)"},
        {{"New Folder", "New Folder (2)"}, "New Folder (3)"},
        {{"New Folder (2)"}, "New Folder"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberedName("New Folder", true, takenFrom(c.present)), c.expected) << c.expected.constData();
    // For a file the number goes before the extension.
    EXPECT_EQ(numberedName("Archive.zip", false, takenFrom({"Archive.zip"})), "Archive (2).zip");
}

// A link is named as the desktop's file managers name links: the item's own name where it is
// free, else "Link to" the name, numbered before the extension; a folder has no extension, and a
// hidden item's link keeps its whole name after the words.
TEST(CollisionNames, LinksHaveTheirItemsNameOrLinkTo) {
    struct Case {
        QByteArray name;
        bool folder;
        QSet<QByteArray> present;
        QByteArray expected;
    };
    // The number is added to the "Link to" name, not to the item's own: with both names taken the
    // result is "Link to budget (2).csv", and "budget (2).csv" is not tried.
    const Case cases[] = {
        {"budget.csv", false, {}, "budget.csv"},
        {"budget.csv", false, {"budget.csv"}, "Link to budget.csv"},
        {"budget.csv", false, {"budget.csv", "Link to budget.csv"}, "Link to budget (2).csv"},
        {"budget.csv", false, {"budget.csv", "Link to budget.csv", "Link to budget (2).csv"}, "Link to budget (3).csv"},
        {"photos.2024", true, {"photos.2024", "Link to photos.2024"}, "Link to photos.2024 (2)"},
        {".profile", false, {".profile", "Link to .profile"}, "Link to .profile (2)"},
        {"archive.tar.gz", false, {"archive.tar.gz", "Link to archive.tar.gz"}, "Link to archive.tar (2).gz"},
        {"\xff.txt", false, {"\xff.txt"}, "Link to \xff.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkName(c.name, c.folder, takenFrom(c.present)), c.expected) << c.expected.constData();
}

// Names fit the 255 bytes of one name on disk: the stem gives way from its end between two
// characters, while the extension and the suffix stay whole.
TEST(CollisionNames, LongNamesGiveWayAtACharacterBoundary) {
    // The count is of pieces, not bytes: 126 two-byte letters make 252 bytes.
    const auto times = [](const QByteArray& piece, int count) { return piece.repeated(count); };
    const QByteArray e = "\xc3\xa9", han = "\xe4\xb8\xad", smile = "\xf0\x9f\x98\x80";
    const QByteArray acute = "\xcc\x81";      // a combining acute accent
    const QByteArray accented = "e" + acute;  // an e and its accent: one character of 3 bytes
    // Chooses the function under test. The words "Link to " take 8 bytes, so a link without an
    // extension has 247 left: 123 two-byte letters. With ".md" and " (2)" added 240 are left,
    // which is 120 letters.
    enum Kind { copy, numbered, link };
    struct Case {
        const char* what;
        Kind kind;
        QByteArray name;
        QSet<QByteArray> taken;
        QByteArray expected;
        // Last and with a default, so that only the folder case has to give it.
        bool folder = false;
    };
    // The names are 255, 255 and 253 bytes long, so each fits on disk by itself but not with a
    // suffix of 7 bytes added.
    const QByteArray ascii = times("a", 251) + ".txt", eMd = times(e, 126) + ".md", hans = times(han, 83) + ".txt";
    // 244 letters, 7 bytes of " - Copy" and 4 of ".txt" make exactly 255.
    const QByteArray asciiCopy = times("a", 244) + " - Copy.txt";
    // With " - Copy" and ".txt" the stem has 244 bytes: 81 three-byte letters (243) or 61 emoji
    // (244). A copy of asciiCopy is first cut back to asciiCopy itself, which is taken, and " (2)"
    // costs four letters more, leaving 240. When the extension leaves no room for even one
    // character, as with an emoji before 247 bytes of extension, the whole name is cut as a stem
    // to 248 bytes.
    const Case cases[] = {
        {"ascii", copy, ascii, {ascii}, asciiCopy},
        {"the copy of a copy", copy, asciiCopy, {ascii, asciiCopy}, times("a", 240) + " - Copy (2).txt"},
        {"two-byte letters, odd room", copy, eMd, {eMd}, times(e, 122) + " - Copy.md"},
        {"three-byte letters", copy, hans, {hans}, times(han, 81) + " - Copy.txt"},
        {"emoji", copy, times(smile, 62) + ".txt", {times(smile, 62) + ".txt"}, times(smile, 61) + " - Copy.txt"},
        {"a letter and its accent stay together", copy, times(accented, 83) + ".txt", {times(accented, 83) + ".txt"},
         times(accented, 81) + " - Copy.txt"},
        {"a folder has no extension", copy, times(e, 126) + ".x", {times(e, 126) + ".x"}, times(e, 124) + " - Copy", true},
        {"bytes that are not UTF-8 are each a character", copy, times("\xe9", 251) + ".txt",
         {times("\xe9", 251) + ".txt"}, times("\xe9", 244) + " - Copy.txt"},
        {"a whole UTF-8 sequence in a name that is not", copy, "\xff" + times("a", 242) + times(han, 2) + ".txt",
         {"\xff" + times("a", 242) + times(han, 2) + ".txt"}, "\xff" + times("a", 242) + " - Copy.txt"},
        {"an extension with no room beside it", copy, "a." + times("x", 253), {"a." + times("x", 253)},
         "a." + times("x", 246) + " - Copy"},
        {"not even one letter beside the extension", copy, smile + "." + times("x", 246),
         {smile + "." + times("x", 246)}, smile + "." + times("x", 243) + " - Copy"},
        {"a short name is left alone", copy, "notes.txt", {"notes.txt"}, "notes - Copy.txt"},
        // One character of 253 bytes, a letter under 126 accents: when not even it fits, the cut
        // falls between its code points, never inside one.
        {"one character longer than the room", copy, "e" + times(acute, 126), {"e" + times(acute, 126)},
         "e" + times(acute, 123) + " - Copy"},
        {"one long character before an extension", copy, "e" + times(acute, 124) + ".txt",
         {"e" + times(acute, 124) + ".txt"}, "e" + times(acute, 121) + " - Copy.txt"},
        {"one long character in a link", link, "e" + times(acute, 126), {"e" + times(acute, 126)},
         "Link to e" + times(acute, 123)},
        {"an archive of a long folder", numbered, times(han, 85) + ".zip", {}, times(han, 83) + ".zip"},
        {"the next archive", numbered, times(han, 85) + ".zip", {times(han, 83) + ".zip"}, times(han, 82) + " (2).zip"},
        {"a link keeps its words", link, times(e, 127) + "a", {times(e, 127) + "a"}, "Link to " + times(e, 123)},
        {"the next link", link, times(e, 126) + ".md", {times(e, 126) + ".md", "Link to " + times(e, 122) + ".md"},
         "Link to " + times(e, 120) + " (2).md"},
    };
    for (const Case& c : cases) {
        const NameTaken taken = takenFrom(c.taken);
        // numberedName gets false for the folder flag, as its cases here are archives, which are
        // files.
        const QByteArray name = c.kind == copy     ? copyName(c.name, c.folder, taken)
                                : c.kind == numbered ? numberedName(c.name, false, taken)
                                                     : linkName(c.name, c.folder, taken);
        EXPECT_EQ(name, c.expected) << c.what << ": " << name.size() << " bytes";
        // The limit is checked apart from the expected text, so a case written with too long a
        // name fails as well.
        EXPECT_LE(name.size(), 255) << c.what;
    }
}

TEST(NameRules, OnlyNamesLinuxRefusesAreRefused) {
    // The NUL is added as a QChar because a plain string literal would end at it.
    for (const QString& name : QStringList{"", ".", "..", "a/b", QString("a") + QChar(u'\0') + "b", "/"})
        EXPECT_TRUE(nameRefusal(name).has_value()) << name.toStdString();
    // Other systems reserve several of these characters, such as the colon, backslash, star and
    // question mark; on Linux they are ordinary parts of a name.
    for (const QString& name : QStringList{" ", ".hidden", "...", "caf\u00e9", "a\\b", "New Folder (2)", "Meeting 10:30.txt",
                                           "Re: plans", ":", "a*b?c<d>e|f\"g"})
        EXPECT_FALSE(nameRefusal(name).has_value()) << name.toStdString();
}

TEST(NameRules, TheEditorPreselectsTheStem) {
    struct Case {
        QString name;
        bool directory;
        int length;
    };
    // "report.final" is 12 units, as only the last extension is left out. A leading dot starts no
    // extension and a directory has none, so those names are selected whole. For "archive." the
    // range stops before the dot, while copyName above keeps the dot of "notes." in the stem.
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
