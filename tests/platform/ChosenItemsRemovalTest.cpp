#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "common/NativeFiles.h"
#include "common/ScopedHome.h"
#include "platform/ChosenItemsRemoval.h"
#include "platform/FileOperations.h"

// Many items chosen in a folder anyone may write to, removed several at once: each outcome is
// the one of its own item, in the order chosen. Every third name holds another item by the time
// of the removal, which stays; one item had nothing under its name when chosen; the rest go, and
// no work folder is left beside them.
TEST(ChosenItemsRemoval, EachOutcomeIsItsOwnItemsInTheOrderChosen) {
    ScopedHome home;
    QTemporaryDir dir;
    const QByteArray open = QFile::encodeName(dir.path()) + "/Open";
    ASSERT_EQ(::mkdir(open.constData(), 0777), 0);
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);
    std::vector<ChosenForRemoval> chosen;
    for (int at = 0; at < 40; ++at) {
        const QByteArray path = open + "/item " + QByteArray::number(at);
        if (at % 2) writeNativeFile(path, path);
        else {
            ASSERT_EQ(::mkdir(path.constData(), 0755), 0);
            writeNativeFile(path + "/inside.txt", path);
        }
        chosen.push_back({path, identityOf(path)});
    }
    chosen[7].identity.reset();
    QStringList kept;
    for (size_t at = 0; at < chosen.size(); at += 3) {
        ASSERT_EQ(::rename(chosen[at].path.constData(), (chosen[at].path + " aside").constData()), 0);
        writeNativeFile(chosen[at].path, "another");
        kept << QFile::decodeName(lastComponent(chosen[at].path)) << QFile::decodeName(lastComponent(chosen[at].path)) + " aside";
    }
    kept << "item 7";
    const std::vector<RemovalOutcome> outcomes = removeChosenItems(chosen, changeMarkNow());
    ASSERT_EQ(outcomes.size(), chosen.size());
    for (size_t at = 0; at < chosen.size(); ++at) {
        const QString name = QStringLiteral("item %1").arg(at);
        if (at % 3 == 0) {
            ASSERT_TRUE(outcomes[at].failed) << name.toStdString();
            EXPECT_EQ(outcomes[at].failed->message,
                      QStringLiteral("\u201C%1\u201D now names another item than the one chosen, so it was left as it is.").arg(name));
        } else if (at == 7) {
            ASSERT_TRUE(outcomes[at].failed) << name.toStdString();
            EXPECT_EQ(outcomes[at].failed->code, ENOENT);
        } else {
            EXPECT_FALSE(outcomes[at].failed) << name.toStdString() << ": " << outcomes[at].failed->message.toStdString();
        }
        EXPECT_FALSE(outcomes[at].partly) << name.toStdString();
    }
    kept.sort();
    QStringList left = QDir(QFile::decodeName(open)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, kept);
}
