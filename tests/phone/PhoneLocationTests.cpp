#include "phone/PhoneLocation.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <random>

namespace {

const PhoneItem storage(phoneRootId, 65537, "Internal shared storage", true, 128ull << 30);
// The fraction .25 has an exact binary form, so the time can be compared with == after a round
// trip.
const PhoneItem dcim(12, 65537, "DCIM", true, 0, 1700000000.25);
// Every optional field set, a name that needs encoding in a path, and one in Arabic script.
const PhoneItem camera(13, 65537, "My Files?#%", true, 0, 1.5, QString("20240131T235959"), 4000, 3000);
const PhoneItem arabic(14, 65537, QString::fromUtf8("صور"), true, 0);
// A storage whose capacity passes 2^63: Qt's JSON would write it as a double.
const PhoneItem vast(phoneRootId, 131073, QString(QChar(0xFEFF)) + "SD", true, 18446744073709551615ull);

// The value goes into the query as it stands, so callers percent-encode it first. StrictMode keeps
// QUrl from quietly repairing a malformed address before decode sees it.
QUrl withLocation(const QByteArray& value) {
    return QUrl(QString::fromLatin1("android://phone/X?location=" + value), QUrl::StrictMode);
}

// Percent-encoding turns the Base64 characters "+", "/" and "=" into %2B, %2F and %3D.
QByteArray base64Of(const QByteArray& json) { return json.toBase64().toPercentEncoding(); }

TEST(PhoneLocation, RootHasNoQueryAndBothRootSpellingsReadBack) {
    EXPECT_EQ(PhoneLocation::url({}).toString(), "android://phone/");
    // A bare "location" without "=" counts as no location and gives the root, whereas "location="
    // with an empty value is refused further down.
    for (const char* root : {"android://phone/", "android://phone", "android://phone/DCIM", "android://phone/?other=1",
                             "android://phone/?location"}) {
        const auto decoded = PhoneLocation::decode(QUrl(root));
        ASSERT_TRUE(decoded) << root;
        EXPECT_TRUE(decoded->isEmpty()) << root << ": the path alone names no folder";
    }
}

TEST(PhoneLocation, FolderListsRoundTripWithEveryField) {
    const QList<QList<PhoneItem>> lists = {{storage}, {storage, dcim}, {storage, dcim, camera}, {storage, arabic}, {vast}};
    for (const auto& folders : lists) {
        const QUrl url = PhoneLocation::url(folders);
        EXPECT_EQ(url.scheme(), "android");
        EXPECT_EQ(url.host(), "phone");
        EXPECT_EQ(PhoneLocation::decode(url), folders) << url.toString().toStdString();
        // Through its text too, as pins and the address box carry it.
        EXPECT_EQ(PhoneLocation::decode(QUrl(url.toString(QUrl::FullyEncoded))), folders);
        EXPECT_EQ(PhoneLocation::url(folders), url) << "the same list always gives the same address";
    }
    // In the last folder's name "?", "#" and "%" must become %3F, %23 and %25. Left raw, "?" would
    // end the path and start the query early.
    const QString text = PhoneLocation::url({storage, dcim, camera}).toString(QUrl::FullyEncoded);
    EXPECT_TRUE(text.startsWith("android://phone/Internal%20shared%20storage/DCIM/My%20Files%3F%23%25?location="))
        << text.toStdString();
}

TEST(PhoneLocation, WhatCannotNameAFolderReadsBackAsNone) {
    const PhoneItem file(20, 65537, "a.jpg", false, 10);
    const PhoneItem slashed(21, 65537, "a/b", true, 0);
    // One unfit item refuses the whole list, even though the storage before it is valid. The
    // address is not shortened to the part that reads.
    EXPECT_FALSE(PhoneLocation::decode(PhoneLocation::url({storage, file})));
    EXPECT_FALSE(PhoneLocation::decode(PhoneLocation::url({storage, slashed})));
    EXPECT_FALSE(PhoneLocation::decode(QUrl("file:///home")));
    EXPECT_FALSE(PhoneLocation::decode(QUrl("phone/?location=W10="))) << "no scheme";

    const QByteArray good = QJsonDocument(QJsonArray{storage.toJson()}).toJson(QJsonDocument::Compact);
    const QByteArray goodBase64 = good.toBase64();
    struct Case {
        const char* what;
        QByteArray value;
    };
    const Case cases[] = {
        {"not Base64", "!!!!"},
        {"a line break inside", goodBase64.left(8).toPercentEncoding() + "%0A" + goodBase64.mid(8).toPercentEncoding()},
        {"a blank inside", goodBase64.left(8).toPercentEncoding() + "%20" + goodBase64.mid(8).toPercentEncoding()},
        {"padding missing", goodBase64.left(goodBase64.indexOf('=')).toPercentEncoding()},
        {"data after the padding", base64Of("[]") + base64Of("[]")},
        {"empty value", ""},
        {"not JSON", base64Of("hello")},
        {"a JSON object", base64Of(R"({"id":1})")},
        {"an array of numbers", base64Of("[1,2]")},
        {"a record without its size", base64Of(R"([{"id":1,"storage":2,"name":"a","folder":true}])")},
        {"JSON with bytes after it", base64Of(good + "x")},
        {"invalid UTF-8 in a name", base64Of("[{\"id\":1,\"storage\":2,\"name\":\"\xff\",\"folder\":true,\"size\":0}]")},
    };
    for (const Case& c : cases) EXPECT_FALSE(PhoneLocation::decode(withLocation(c.value))) << c.what;

    EXPECT_EQ(PhoneLocation::decode(withLocation(base64Of("[]"))), QList<PhoneItem>()) << "an empty array is the root";
    EXPECT_EQ(PhoneLocation::decode(withLocation(goodBase64)), QList<PhoneItem>({storage}))
        << "\"+\", \"/\" and \"=\" may also stand unencoded";
    // The second value is an array of numbers, which is refused on its own, so a result here shows
    // that it was not used.
    const QUrl twice(QString::fromLatin1("android://phone/?location=" + good.toBase64().toPercentEncoding() +
                                         "&location=" + base64Of("[1]")));
    EXPECT_EQ(PhoneLocation::decode(twice), QList<PhoneItem>({storage})) << "the first location counts";
}

TEST(PhoneLocation, TimeWithoutJsonFormGivesTheRoot) {
    PhoneItem odd = dcim;
    // JSON has no way to write infinity. The address then drops the whole list, including the
    // storage that could be written, and leads to the root.
    odd.modified = std::numeric_limits<double>::infinity();
    const QUrl url = PhoneLocation::url({storage, odd});
    EXPECT_FALSE(url.hasQuery());
    EXPECT_EQ(PhoneLocation::decode(url), QList<PhoneItem>());
}

// Hostile addresses: random bytes, damaged real locations and damaged JSON. Whatever decode
// makes of them, it never crashes, and what it accepts is a list of folders that writes and
// reads back unchanged.
TEST(PhoneLocation, HostileAddressesNeverCrashAndAcceptOnlyFolders) {
    // A new seed each run widens the coverage over time. The failure messages print it, so a
    // failing run can be repeated by putting that number here.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const QByteArray valid = QJsonDocument(QJsonArray{storage.toJson(), camera.toJson()}).toJson(QJsonDocument::Compact);
    // Fragments that tend to upset a parser: lone brackets, an unpaired surrogate, 1e400 beyond
    // the range of double, 4294967296 one past 32 bits, and an overlong UTF-8 "/".
    const QByteArray pieces[] = {"[", "]", "{", "}", ",", ":", "\"", "\\u0000", "\\ud800", "\"id\"", "\"folder\"",
                                 "true", "null", "-1", "1e400", "4294967296", "\"name\"", "\"a/b\"", "\xc0\xaf", "="};
    // Gives 0 to n - 1, so n must be above zero. The JSON below cannot run empty: at most four
    // cuts of up to 8 bytes take 32, and the valid text is far longer.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray json = valid;
        QByteArray value;
        // Remainders 2 and 3 both reach the default branch, so of 20000 rounds 10000 damage the
        // JSON and 5000 go to each of the other two kinds.
        switch (round % 4) {
        case 0:  // random bytes as the value, percent-encoded
            value.resize(pick(64));
            for (char& byte : value) byte = char(random());
            value = value.toPercentEncoding();
            break;
        case 1:  // a real location with a few characters of its Base64 replaced
            value = valid.toBase64();
            // Replaces one to three characters. The literal has 12 characters, so pick(12) reaches
            // each of them but not the closing NUL.
            for (int i = pick(3) + 1; i > 0; --i) value[pick(int(value.size()))] = "AZaz09+/=\n %"[pick(12)];
            value = value.toPercentEncoding();
            break;
        default:  // damaged JSON, correctly wrapped
            for (int i = pick(4) + 1; i > 0; --i) {
                const int at = pick(int(json.size()));
                if (random() % 2) json.insert(at, pieces[pick(std::size(pieces))]);
                else json.remove(at, pick(8) + 1);
            }
            value = base64Of(json);
        }
        const QUrl url = withLocation(value);
        const auto decoded = PhoneLocation::decode(url);
        // A refusal is a fine outcome here; only what decode accepts has to meet the checks below.
        if (!decoded) continue;
        ++accepted;
        for (const PhoneItem& item : *decoded)
            ASSERT_TRUE(item.folder && !item.name.contains('/')) << "seed " << seed << ": " << url.toString().toStdString();
        ASSERT_EQ(PhoneLocation::decode(PhoneLocation::url(*decoded)), decoded) << "seed " << seed;
    }
    // Without this, a decode that refused everything would pass the loop without a single check
    // having run.
    EXPECT_GT(accepted, 0) << "seed " << seed << ": some damage leaves a readable location";
}

}  // namespace
