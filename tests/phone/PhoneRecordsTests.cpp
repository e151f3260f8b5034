#include "phone/PhoneNames.h"
#include "phone/PhoneRecords.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

TEST(PhoneItem, DecodesPhonewireItems) {
    const auto storage = PhoneItem::fromJson(
        QJsonDocument::fromJson(R"({"id":4294967295,"storage":65537,"name":"Storage","folder":true,"size":0})").object());
    ASSERT_TRUE(storage);
    EXPECT_EQ(*storage, PhoneItem(phoneRootId, 65537, "Storage", true, 0));
    EXPECT_FALSE(storage->modified);

    const auto file = PhoneItem::fromJson(QJsonDocument::fromJson(
        R"({"id":7,"storage":65537,"name":"a.jpg","folder":false,"size":123456789012,"modified":1700000000.5,
            "created":null,"width":640,"height":480,"unknown":"ignored"})").object());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, PhoneItem(7, 65537, "a.jpg", false, 123456789012ull, 1700000000.5, std::nullopt, 640, 480));
}

TEST(PhoneItem, RefusesWhatDoesNotFit) {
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
    EXPECT_EQ(plain.toJson().keys(), QStringList({"folder", "id", "name", "size", "storage"}));

    PhoneItem full(9, 65537, "b.png", false, 42, 1700000000.25, QString("20240101T000000"), 10, 20);
    EXPECT_EQ(PhoneItem::fromJson(full.toJson()), full) << "round trip";
}

TEST(PhoneReply, DecodesReplyAndProgressLines) {
    EXPECT_EQ(PhoneReply::fromLine("{}"), PhoneReply());

    const auto progress = PhoneReply::fromLine(R"({"progress":0.5})");
    ASSERT_TRUE(progress);
    PhoneReply onlyProgress;
    onlyProgress.progress = 0.5;
    EXPECT_EQ(*progress, onlyProgress);

    const auto listing = PhoneReply::fromLine(
        R"({"name":"Pixel","items":[{"id":1,"storage":2,"name":"x","folder":true,"size":0,"modified":3}],"other":1})");
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->name, QString("Pixel"));
    ASSERT_TRUE(listing->items);
    EXPECT_EQ(listing->items->size(), 1);

    const auto info = PhoneReply::fromLine(R"({"name":"P","items":[],"width":0,"height":7,"created":"c","id":null})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 0u);
    EXPECT_EQ(info->height, 7u);
    EXPECT_EQ(info->created, QString("c"));
    EXPECT_FALSE(info->id);
}

TEST(PhoneReply, RefusesWhatDoesNotDecode) {
    const char* const refused[] = {
        "", "not json", "[]", R"({"id":-1})", R"({"id":4294967296})", R"({"error":5})", R"({"progress":"half"})",
        R"({"items":{}})", R"({"items":[{"id":1,"storage":1,"name":"a","folder":false}]})",
    };
    for (const char* text : refused) EXPECT_FALSE(PhoneReply::fromLine(text)) << text;
}

TEST(PhoneNames, OnlyNamesThatStayInsideTheFolderAreSafe) {
    struct Case {
        QString name;
        bool safe;
    };
    const Case cases[] = {
        {"photo.jpg", true}, {".hidden", true}, {"...", true}, {"a b", true},
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"/etc", false},
        {"../x", false}, {QString("a") + QChar(0) + "b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeLocalName(c.name), c.safe) << c.name.toStdString();
}

}  // namespace
