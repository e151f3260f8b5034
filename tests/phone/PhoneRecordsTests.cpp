/*
 * Checks the rules for data that comes from a phone: item records, reply lines, addresses, dates
 * and file names. Records and replies are read strictly, so one wrong field refuses the whole
 * object, while unknown keys are ignored and an optional null counts as absent. Later tests follow
 * the data onward, into folder addresses and into the Entry that shows an item's name and time.
 * Most tests run a table of inputs, with an empty optional standing for a refusal.
 */
#include "explorer/Entry.h"
#include "explorer/FolderName.h"
#include "phone/PhoneDate.h"
#include "phone/PhoneLocation.h"
#include "phone/PhoneNames.h"
#include "phone/PhoneRecords.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>
#include <QUrl>

#include <limits>

namespace {

TEST(PhoneItem, DecodesPhonewireItems) {
    // The id 4294967295 is 2^32 - 1, the value of phoneRootId and the top of the 32-bit range, so
    // it must not be refused as too large.
    const auto storage = PhoneItem::fromJson(
        QJsonDocument::fromJson(R"({"id":4294967295,"storage":65537,"name":"Storage","folder":true,"size":0})").object());
    ASSERT_TRUE(storage);
    EXPECT_EQ(*storage, PhoneItem(phoneRootId, 65537, "Storage", true, 0));
    EXPECT_FALSE(storage->modified);

    // The size needs more than 32 bits, "created" is null and so reads as absent, and the unknown
    // key is passed over.
    const auto file = PhoneItem::fromJson(QJsonDocument::fromJson(
        R"({"id":7,"storage":65537,"name":"a.jpg","folder":false,"size":123456789012,"modified":1700000000.5,
            "created":null,"width":640,"height":480,"unknown":"ignored"})").object());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, PhoneItem(7, 65537, "a.jpg", false, 123456789012ull, 1700000000.5, std::nullopt, 640, 480));
}

TEST(PhoneItem, RefusesWhatDoesNotFit) {
    // Each record is wrong in one field only, so a pass shows that this field was checked. The
    // optional ones count as well: a width of -1 refuses the record instead of being dropped. The
    // id 4294967296 is 2^32, one past the largest that fits.
    const char* const refused[] = {
        R"({"id":1,"storage":1,"name":"a","folder":false})",                       // no size
        R"({"id":1,"storage":1,"name":"a","folder":false,"size":null})",           // null required key
        R"({"id":-1,"storage":1,"name":"a","folder":false,"size":0})",
        R"({"id":4294967296,"storage":1,"name":"a","folder":false,"size":0})",
        R"({"id":1.5,"storage":1,"name":"a","folder":false,"size":0})",
        R"({"id":"1","storage":1,"name":"a","folder":false,"size":0})",
        R"({"id":1,"storage":1,"name":"a","folder":1,"size":0})",
        R"({"id":1,"storage":1,"name":"a","folder":false,"size":-5})",
        R"({"id":1,"storage":1,"name":"a","folder":false,"size":0,"width":-1})",
        R"({"id":1,"storage":1,"name":"a","folder":false,"size":0,"modified":"yesterday"})",
    };
    for (const char* text : refused)
        EXPECT_FALSE(PhoneItem::fromJson(QJsonDocument::fromJson(text).object())) << text;
    EXPECT_FALSE(PhoneItem::fromJson(QJsonValue(3)));
}

TEST(PhoneItem, EncodesOnlyWhatIsPresent) {
    const PhoneItem plain(5, 65537, "DCIM", true, 0);
    // QJsonObject returns its keys sorted, hence the alphabetical order here. Absent optional
    // fields leave no key behind, not even a null.
    EXPECT_EQ(plain.toJson().keys(), QStringList({"folder", "id", "name", "size", "storage"}));

    PhoneItem full(9, 65537, "b.png", false, 42, 1700000000.25, QString("20240101T000000"), 10, 20);
    EXPECT_EQ(PhoneItem::fromJson(full.toJson()), full) << "round trip";
}

TEST(PhoneReply, DecodesReplyAndProgressLines) {
    // No field of a reply is required, so an empty object is a valid reply with nothing set.
    EXPECT_EQ(PhoneReply::fromLine("{}"), PhoneReply());

    const auto progress = PhoneReply::fromLine(R"({"progress":0.5})");
    ASSERT_TRUE(progress);
    // Comparing with a reply that has only this field set also shows that nothing else was filled
    // in.
    PhoneReply onlyProgress;
    onlyProgress.progress = 0.5;
    EXPECT_EQ(*progress, onlyProgress);

    const auto listing = PhoneReply::fromLine(
        R"({"name":"Pixel","items":[{"id":1,"storage":2,"name":"x","folder":true,"size":0,"modified":3}],"other":1})");
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->name, QString("Pixel"));
    ASSERT_TRUE(listing->items);
    EXPECT_EQ(listing->items->size(), 1);

    // Zero and an empty list are values that are present, while null means absent: width reads as
    // 0, but id has no value.
    const auto info = PhoneReply::fromLine(R"({"name":"P","items":[],"width":0,"height":7,"created":"c","id":null})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 0u);
    EXPECT_EQ(info->height, 7u);
    EXPECT_EQ(info->created, QString("c"));
    EXPECT_FALSE(info->id);
}

TEST(PhoneReply, RefusesWhatDoesNotDecode) {
    // The last line holds one item without a size, and that alone refuses the whole reply.
    const char* const refused[] = {
        "", "not json", "[]", R"({"id":-1})", R"({"id":4294967296})", R"({"error":5})", R"({"progress":"half"})",
        R"({"items":{}})", R"({"items":[{"id":1,"storage":1,"name":"a","folder":false}]})",
    };
    for (const char* text : refused) EXPECT_FALSE(PhoneReply::fromLine(text)) << text;
}

TEST(PhoneReply, ReadsOnlyStrictJson) {
    // Each of these got past Qt's parser; the program reads only what phonewire writes.
    const QByteArray refused[] = {
        R"({"name":"\?"})", R"({"name":"\x41"})", R"({"name":"\'"})",
        QByteArray("{\"name\":\"\\\xff\"}"),                 // invalid UTF-8 behind a backslash
        QByteArray("{\"name\":\"\xff\"}"),                     // invalid UTF-8
        QByteArray("{\"name\":\"\xC0\xAF\"}"),                 // an overlong "/"
        QByteArray("{\"name\":\"a\tb\"}"),                     // raw control character
        QByteArray("{\"name\":\"a\0b\"}", 14),                 // raw NUL
        QByteArray("{\"name\":\"a\"}\0garbage", 20),           // NUL after the value
        R"({"name":"\ud800"})", R"({"name":"s\udc00x"})",        // unpaired surrogates
        "\xEF\xBB\xBF{}",                                        // a byte order mark
        "{} {}", "{\"name\":\"a\",}", "{'name':'a'}", "{\"n\":NaN}", "{\"n\":01}",
        R"({"x":[[[[1]]]]})",                                      // deeper than any reply
        // Numbers that do not fit their field:
        R"({"progress":-3})", R"({"progress":1e308})", R"({"progress":1.0000001})",
        R"({"id":1.0000000000000001})", R"({"id":1.0})", R"({"id":1e0})", R"({"id":-0.0})",
        R"({"items":[{"id":1,"storage":1,"name":"a","folder":false,"size":18446744073709551616}]})",
        R"({"items":[{"id":1,"storage":1,"name":"a","folder":false,"size":1e3}]})",
    };
    // The line is printed as hex because many of these bytes are not printable.
    for (const QByteArray& line : refused) EXPECT_FALSE(PhoneReply::fromLine(line)) << line.toHex().constData();

    // Written as an escape inside a string, U+FEFF is ordinary text. Only the raw byte order mark
    // in front of the object, in the table above, is refused.
    const auto bom = PhoneReply::fromLine(R"({"name":"\ufeffnotes.txt","created":"\ufeff"})");
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->name, QChar(0xFEFF) + QString("notes.txt")) << "a leading U+FEFF is part of the name";
    EXPECT_EQ(bom->created, QString(QChar(0xFEFF)));

    // The limits that still read: blanks before the object and a line ending after it, progress of
    // exactly 1, the largest id and size, an escaped NUL in a name, and an exponent in a time,
    // where -1.5e3 gives -1500.
    const auto edges = PhoneReply::fromLine(
        " {\"progress\":1,\"id\":4294967295,\"items\":[{\"id\":0,\"storage\":0,\"name\":\"\\u0000\",\"folder\":true,"
        "\"size\":18446744073709551615,\"modified\":-1.5e3}]}\r\n");
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->progress, 1.0);
    EXPECT_EQ(edges->id, 4294967295u);
    // Going through double would round this size up to 2^64, so the exact match shows that its
    // digits are read as an integer.
    EXPECT_EQ(edges->items->first().size, 18446744073709551615ull);
    EXPECT_EQ(edges->items->first().name, QString(QChar(0)));
    EXPECT_EQ(edges->items->first().modified, -1500.0);
}

TEST(PhoneLocation, ReadsOnlyWhatTheAddressCarriesExactly) {
    const QByteArray dcim = R"([{"id":4294967295,"storage":65537,"name":"Internal","folder":true,"size":0},)"
                            R"({"id":7,"storage":65537,"name":"Pics~>","folder":true,"size":0}])";
    // Percent-encodes the text, so that "+", a line break or a blank reaches decode as that very
    // character.
    auto address = [](const QByteArray& location) {
        return QUrl("android://phone/Internal/DCIM?location=" + QString::fromLatin1(QUrl::toPercentEncoding(location)));
    };
    const QByteArray base64 = dcim.toBase64();
    // If either character were missing, the matching replace below would change nothing and the
    // address would still read.
    ASSERT_TRUE(base64.contains('=') && base64.contains('+')) << "the cases below change both";
    struct Case {
        QUrl url;
        std::optional<int> folders;  // none: the address does not read
    };
    // The count 0 stands for the root and no count for a refusal. An address without a location is
    // the root whatever its path says, but a location that is there and damaged is refused.
    const Case cases[] = {
        {address(base64), 2},
        {QUrl("android://phone"), 0},
        {QUrl("android://phone/DCIM"), 0},
        {QUrl("file:///tmp?location=" + base64), std::nullopt},
        {address("!!" + base64 + "!!"), std::nullopt},
        {address(base64.left(20) + "\n" + base64.mid(20)), std::nullopt},
        {address(base64 + " "), std::nullopt},
        {address(QByteArray(base64).replace('=', "")), std::nullopt},     // padding missing
        {address(QByteArray(base64).replace('+', "-").replace('/', "_")), std::nullopt},
        {address(QByteArray(R"([{"id":7,"storage":65537,"name":"a.jpg","folder":false,"size":1}])").toBase64()), std::nullopt},
        {address(QByteArray(R"([{"id":7,"storage":65537,"name":"a/b","folder":true,"size":0}])").toBase64()), std::nullopt},
        {address(QByteArray(R"([{"name":"DCIM"}])").toBase64()), std::nullopt},
        {address(QByteArray("[]").toBase64()), 0},
        {QUrl("android://phone/x?location=" + base64 + "&location=!!"), 2},
    };
    for (const Case& c : cases) {
        const auto folders = PhoneLocation::decode(c.url);
        EXPECT_EQ(folders ? std::optional<int>(int(folders->size())) : std::nullopt, c.folders) << c.url.toString().toStdString();
    }
    // The path ends in "DCIM" while the last record is named "Pics~>", so this shows that the
    // title comes from the record. An address that does not read gets the general title instead.
    EXPECT_EQ(folderName(address(base64)), "Pics~>");
    EXPECT_EQ(folderName(address("!!" + base64 + "!!")), "Android USB");
}

TEST(PhoneDate, ReadsTheZoneThePhoneNames) {
    const QDate day(2024, 1, 31);
    const QTime time(23, 59, 59);
    struct Case {
        QString text;
        std::optional<QDateTime> expected;
    };
    // A time without a zone is taken as local time, and fractions of a second are dropped. Offsets
    // are given in seconds: +0130 is 1 * 3600 + 30 * 60 = 5400, and -05:00 is -18000. Missing
    // seconds, a missing time and month 13 give no date.
    const Case cases[] = {
        {"20240131T235959", QDateTime(day, time)},
        {"20240131T235959.5", QDateTime(day, time)},
        {"20240131T235959Z", QDateTime(day, time, QTimeZone::utc())},
        {"20240131T235959.5Z", QDateTime(day, time, QTimeZone::utc())},
        {"20240131T235959+0130", QDateTime(day, time, QTimeZone(5400))},
        {"20240131T235959-05:00", QDateTime(day, time, QTimeZone(-18000))},
        {"20240131T235959.25+09", QDateTime(day, time, QTimeZone(32400))},
        {"20240131T2359", std::nullopt},
        {"2024-01-31", std::nullopt},
        {"", std::nullopt},
        {"20241331T235959Z", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto date = phoneDate(c.text);
        EXPECT_EQ(date.has_value(), c.expected.has_value()) << c.text.toStdString();
        // Comparing milliseconds since the epoch makes the zone count: 23:59:59 at +0130 is
        // 22:29:59 UTC, not 23:59:59. A fraction that had been kept would show up as well.
        if (date && c.expected) EXPECT_EQ(date->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text.toStdString();
    }
    EXPECT_FALSE(phoneDate(std::nullopt));
}

TEST(PhoneEntry, ShowsThePhonesNameAndOnlyTimesThatFit) {
    // These names contain characters with a meaning in paths or addresses. The entry must still
    // show them whole: taking the last path segment of "a/b" would leave just "b".
    for (const QString& name : {QString("a/b"), QString(",////"), QString("100%.txt"), QString::fromUtf8("é ü.jpg"),
                                QString("a?b#c"), QString("..")}) {
        const Entry entry(PhoneItem(9, 65537, name, false, 1));
        EXPECT_EQ(entry.name(), name) << name.toStdString();
        // The address starts with the storage and the item's id, so it does not depend on the name
        // to tell items apart.
        EXPECT_TRUE(entry.url.toString().startsWith("android://phone/65537/9/")) << entry.url.toString().toStdString();
    }
    struct Case {
        double modified;
        bool shown;
    };
    // Zero and negative times count as unknown. 9.3e15 seconds are 9.3e18 milliseconds, just past
    // the signed 64-bit limit of about 9.22e18. NaN needs its own case because each ordering
    // comparison with it is false, so a test for "too large" or "too small" would let it through.
    const Case cases[] = {{1700000000, true}, {1700000000.5, true}, {0, false}, {-5, false},
                          {9.3e15, false}, {1e300, false}, {std::numeric_limits<double>::infinity(), false},
                          {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const Case& c : cases) {
        const Entry entry(PhoneItem(9, 65537, "a", false, 1, c.modified));
        EXPECT_EQ(entry.modified.has_value(), c.shown) << c.modified;
    }
    // Half a second must survive: 1700000000.5 * 1000 = 1700000000500.
    EXPECT_EQ(Entry(PhoneItem(9, 65537, "a", false, 1, 1700000000.5)).modified->toMSecsSinceEpoch(), 1700000000500);
}

TEST(PhoneNames, OnlyNamesThatStayInsideTheFolderAreSafe) {
    struct Case {
        QString name;
        bool safe;
    };
    // Only the exact names "." and ".." have a special meaning, so "..." and ".hidden" pass. A
    // slash would lead to another folder, and a NUL would end the native path early, leaving "a".
    // That name is joined from parts because a literal would already stop at the NUL.
    const Case cases[] = {
        {"photo.jpg", true}, {".hidden", true}, {"...", true}, {"a b", true},
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"/etc", false},
        {"../x", false}, {QString("a") + QChar(0) + "b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeLocalName(c.name), c.safe) << c.name.toStdString();
}

}  // namespace
