#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>

#include "common/NativeFiles.h"
#include "common/TestDir.h"
#include "platform/LetterCase.h"

namespace {

// Names as the file system gives them, text or not.
TEST(LetterCase, NamesCompareAsAVolumeIgnoringCaseComparesThem) {
    struct Case {
        QByteArray first, second;
        bool same;
        QByteArray otherSpelling;  // of `first`
    };
    const Case cases[] = {
        {"Photos", "PHOTOS", true, "PHOTOS"},
        {"report.txt", "Report.TXT", true, "REPORT.TXT"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", true, "\xc3\x89T\xc3\x89"},  // été, ÉTÉ
        {"2024", "2024", true, ""},                                              // nothing to change
        {"a.txt", "b.txt", false, "A.TXT"},
        {"Photos", "Photo", false, "PHOTOS"},
        {"\xff" "ab", "\xff" "AB", true, "\xff" "AB"},                           // not text: ASCII letters
        {"\xff" "ab", "\xfe" "ab", false, "\xff" "AB"},
        {"", "", true, ""},
        // Letters whose other case is not one letter that leads back stay as they are.
        {"stra\u00DFe", "STRA\u00DFE", true, "STRA\u00DFE"},         // ß, whose capital is "SS"
        {"stra\u00DFe", "STRASSE", false, "STRA\u00DFE"},
        {"\u0149.txt", "\u0149.TXT", true, "\u0149.TXT"},           // ŉ, whose capital is "ʼN"
        {"\uFB01le", "\uFB01LE", true, "\uFB01LE"},                 // the ligature ﬁ, whose capital is "FI"
        {"\u0130.TXT", "\u0130.txt", true, "\u0130.txt"},           // İ, whose small letter is "i̇"
        {"\u00DF\u01C5", "\u00DF\u01C5", true, ""},                 // ß and ǅ, whose cases lead elsewhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameIgnoringCase(c.first, c.second), c.same) << c.first.toHex().constData() << " " << c.second.toHex().constData();
        EXPECT_EQ(otherCaseSpelling(c.first), c.otherSpelling) << c.first.toHex().constData();
        // The other spelling is the same name, or a volume would not be asked about this one.
        const QByteArray other = otherCaseSpelling(c.first);
        if (!other.isEmpty()) EXPECT_TRUE(sameIgnoringCase(c.first, other)) << c.first.toHex().constData();
    }
}

// Only the folder's listing tells another spelling of one item from another item. Read here on a
// volume that keeps case: a name stored beside its other spelling is an item of its own.
TEST(LetterCase, AnotherSpellingIsTheItemOnlyWhenTheListingHoldsNoOther) {
    TestDir dir({"Photos/", "notes.txt", "NOTES.TXT", "sub/inner.txt"});
    const auto at = [&dir](const char* name) { return QFile::encodeName(dir.path(name)); };
    struct Case {
        const char* to;
        const char* from;
        bool other;
    } cases[] = {
        {"PHOTOS", "Photos", true},            // nothing stored under that spelling
        {"Notes.txt", "notes.txt", false},     // NOTES.TXT is stored: another item
        {"Photos", "Photos", false},           // the same name
        {"Music", "Photos", false},            // not the same name
        {"sub/PHOTOS", "Photos", false},       // another folder
        {"PHOTOS", "Gone", false},             // nothing there
    };
    for (const Case& c : cases) {
        errno = EEXIST;
        EXPECT_EQ(isOtherSpellingOf(at(c.to), at(c.from)), c.other) << c.to << " from " << c.from;
        EXPECT_EQ(errno, EEXIST) << "the caller's error stays";
    }
}

}  // namespace
