#pragma once

#include "PhoneWindow.h"

#include <QDir>
#include <QFileInfo>

#include "explorer/FileTable.h"
#include "fileops/TransferProgressEdge.h"
#include "phone/PhoneClipboard.h"
#include "platform/Pasteboard.h"

// A phone window for the file commands; its temporary directory is the private folder of
// PhoneWindowTest, so a test sees exactly the work folders the commands make there.
class PhoneCommandsTest : public PhoneWindowTest {
protected:
    void SetUp() override {
        PhoneWindowTest::SetUp();
        // The clipboard is the process's: what an earlier test left there goes.
        Pasteboard::general().clear();
    }

    // The work folders whose names begin with `prefix`, oldest first.
    QStringList workFolders(const QString& prefix) const {
        QStringList found;
        for (const QFileInfo& info : QDir(temporary).entryInfoList({prefix + "*"}, QDir::Dirs | QDir::Hidden, QDir::Time | QDir::Reversed))
            found << info.absoluteFilePath();
        return found;
    }

    static QStringList entriesOf(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // What a work folder holds.
    static QStringList workEntriesOf(const QString& folder) { return entriesOf(folder); }

    // The names the phone holds in `parent` now (phoneRootId for the storage's root).
    QStringList phoneNames(quint32 parent) {
        phone.reload();
        QStringList found;
        for (const QJsonObject& object : phone.children(storage, parent)) found << object.value("name").toString();
        found.sort();
        return found;
    }

    // Waits until the browser and its window are both at rest.
    void idle(AndroidBrowser& browser) {
        EXPECT_TRUE(waitFor([&] { return !browser.busy && !window->busy(); }));
    }
};
