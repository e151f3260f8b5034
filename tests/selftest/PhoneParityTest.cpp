#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

#include <optional>

#include "common/QtPrinters.h"
#include "phone/SimulatedPhoneFixture.h"
#include "selftest/SelfCheckRun.h"

namespace {

const QString firstPass = "PASS recursive USB upload/download, empty folder, Arabic name, exact bytes and progress";
const QString secondPass = "PASS native phone move and rename";
const QString lastPass = "PASS collision does not overwrite existing phone folder";

// The program's phone round trip against phonewire's simulated phone, in a private world. What
// the phone held before stays; the run's own folders go, on the phone and locally.
struct ParityWorld {
    PrivateWorld world;
    SimulatedPhoneFixture phone{world.dir.path("phone")};
    quint32 storage = phone.addStorage("Internal storage");
    quint32 kept = phone.addFolder(storage, phoneRootId, "DCIM");

    Outcome run(const QStringList& arguments = {"--phone-parity-test"}, const QString& temporary = {}) {
        phone.save();
        QProcessEnvironment environment = world.environment();
        environment.insert("PHONEWIRE_SIM", phone.descriptionPath());
        if (!temporary.isEmpty()) environment.insert("TMPDIR", temporary);
        const Outcome outcome = runTarnwell(environment, arguments);
        phone.reload();
        return outcome;
    }
    QStringList phoneRoot() const {
        QStringList names;
        for (const QJsonObject& object : phone.children(storage, phoneRootId)) names.append(object.value("name").toString());
        return names;
    }
};

TEST(PhoneParity, TheRoundTripPassesAndLeavesOnlyWhatWasThere) {
    ParityWorld parity;
    const Outcome run = parity.run();
    EXPECT_EQ(run.status, 0) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines, QStringList({firstPass, secondPass, lastPass}));
    EXPECT_EQ(parity.phoneRoot(), QStringList({"DCIM"})) << "the phone folder is deleted again";
    EXPECT_TRUE(parity.phone.object(parity.kept));
    EXPECT_EQ(parity.world.entries("tmp"), QStringList()) << "the local tree is removed";
}

// Each way the run can end early prints its line, exits 1 and still cleans up what
// it made; without a phone it makes nothing, also when both self-check switches are given.
TEST(PhoneParity, AFailedStageEndsTheRunAndCleansUp) {
    struct Case {
        const char* name;
        std::function<void(SimulatedPhoneFixture&)> prepare;
        QStringList arguments;
        // The start of each line.
        QStringList lines;
        // A failed upload never found its folder on the phone, so nothing there is deleted.
        QStringList phoneRootAfter = {"DCIM"};
        QString temporary = {};
    };
    const auto refuse = [](const char* word, const char* why) {
        return [word, why](SimulatedPhoneFixture& phone) { phone.setFault(word, {{"errors", QJsonArray{why}}}); };
    };
    const auto absent = [](SimulatedPhoneFixture& phone) { phone.setPresent(false); };
    const Case cases[] = {
        {"no phone", absent, {"--phone-parity-test"}, {"FAIL: phone unavailable"}},
        {"no phone, both switches", absent, {"--self-test", "--phone-parity-test"}, {"FAIL: phone unavailable"}},
        {"upload refused", refuse("put", "disk full"), {"--phone-parity-test"},
         {"FAIL upload: Upload failed. disk full"}, {"DCIM", "USB-QA-"}},
        {"download refused", refuse("get", "cable pulled"), {"--phone-parity-test"}, {"FAIL recursive roundtrip"}},
        {"move refused", refuse("move", "not supported"), {"--phone-parity-test"}, {firstPass, "FAIL native move"}},
        // Nothing can be made there, even by root.
        {"no local tree", [](SimulatedPhoneFixture&) {}, {"--phone-parity-test"},
         {"FAIL: creating /proc/Tarnwell-Parity-QA-"}, {"DCIM"}, "/proc"},
    };
    for (const Case& c : cases) {
        ParityWorld parity;
        c.prepare(parity.phone);
        const Outcome run = parity.run(c.arguments, c.temporary);
        EXPECT_EQ(run.status, 1) << c.name;
        ASSERT_EQ(run.lines.size(), c.lines.size()) << c.name << ": " << run.lines.join('\n').toStdString();
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(run.lines[i].startsWith(c.lines[i])) << c.name << ": " << run.lines[i].toStdString();
        EXPECT_EQ(parity.world.entries("tmp"), QStringList()) << c.name << ": the local tree never stays";
        QStringList root = parity.phoneRoot();
        for (QString& name : root)
            if (name.startsWith("USB-QA-")) name = "USB-QA-";
        EXPECT_EQ(root, c.phoneRootAfter) << c.name;
    }
}

}  // namespace
