#include "PhonewireProcess.h"

#include <gtest/gtest.h>

#include "wire/WireJson.h"

#include <QJsonArray>

#include <algorithm>
#include <string>

namespace {

// The simulated phone looks for itself without building its objects, but reads them as strictly.
TEST(WireJson, LeavesOutOneTopLevelMemberButReadsItAsStrictly) {
    struct Case {
        std::string text;
        int depth;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {R"({"a":1,"objects":[{"id":2,"name":"x","tags":[1,2]}],"b":true})", 4, R"({"a":1,"b":true})"},
        {R"({"objects":5,"a":"s"})", 4, R"({"a":"s"})"},
        {R"({"objects":{"objects":[]},"a":null})", 4, R"({"a":null})"},
        {R"({"a":{"objects":[1]}})", 4, R"({"a":{"objects":[1]}})"},
        {R"({"a":1})", 4, R"({"a":1})"},
        {R"({"objects":[[1]]})", 3, "{}"},
        {R"({"objects":[[[1]]]})", 3, nullptr},
        {R"({"objects":[1,]})", 4, nullptr},
        {"{\"objects\":[\"\xff\"]}", 4, nullptr},
        {R"({"objects":["\ud800"]})", 4, nullptr},
        {"\xEF\xBB\xBF{\"a\":1}", 4, nullptr},
        {std::string("{\"objects\":[]}\0x", 16), 4, nullptr},
        {R"({"objects":[]} [])", 4, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<nlohmann::json> read = wire::parseWithout(c.text, c.depth, "objects");
        if (!c.expected) {
            EXPECT_FALSE(read) << c.text;
            continue;
        }
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(*read, nlohmann::json::parse(c.expected)) << c.text;
        EXPECT_TRUE(wire::parse(c.text, c.depth)) << c.text << ": the same text is whole JSON";
    }
}

QStringList namesIn(const QJsonObject& reply) {
    QStringList names;
    for (const QJsonValue& item : reply.value("items").toArray()) names << item.toObject().value("name").toString();
    std::sort(names.begin(), names.end());
    return names;
}

// One phonewire serves the phone as its description stands at each request, also when only
// scans, which do not take in the objects, came between a change and the next request.
TEST(PhonewireServe, FollowsTheDescriptionAsItChangesBetweenRequests) {
    StandardPhone standard;
    ServedPhonewire wire(standard.path());
    const QByteArray root = R"(["65537","4294967295"])";
    EXPECT_EQ(namesIn(wire.reply(root)), QStringList({"DCIM", "Empty", "notes.txt"}));

    standard.phone.reload();
    standard.phone.addFile(standard.internal, phoneRootId, "added.txt", "new");
    standard.phone.save();
    EXPECT_EQ(wire.reply(R"(["scan"])"), json(R"({"name":"Android USB"})"));
    EXPECT_EQ(wire.reply(R"(["scan"])"), json(R"({"name":"Android USB"})"));
    EXPECT_EQ(wire.reply(R"(["rename","4","todo.txt"])"), json(R"({"name":"Pixel 7","items":[]})"));
    EXPECT_EQ(namesIn(wire.reply(root)), QStringList({"DCIM", "Empty", "added.txt", "todo.txt"}));

    // What phonewire wrote back holds every object, the ones it never touched included.
    standard.phone.reload();
    EXPECT_TRUE(standard.phone.find(standard.internal, phoneRootId, "added.txt"));
    EXPECT_TRUE(standard.phone.find(standard.internal, phoneRootId, "todo.txt"));
    EXPECT_EQ(standard.phone.contents(2), "0123456789");
    EXPECT_TRUE(standard.phone.object(2)) << "the photo inside DCIM";
}

}  // namespace
