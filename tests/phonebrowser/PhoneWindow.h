#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "common/QtPrinters.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneBridge.h"
#include "phone/PhoneLocation.h"
#include "phone/PhoneTable.h"
#include "phone/SimulatedPhoneFixture.h"
#include "phone/SimulatedPhoneTest.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"

// Runs the main loop until `finished` holds; 20 s fail the test.
inline bool waitFor(const std::function<bool()>& finished) { return QTest::qWaitFor(finished, 20000); }

inline QStringList names(const QList<PhoneItem>& items) {
    QStringList list;
    for (const PhoneItem& item : items) list << item.name;
    return list;
}

// A window with a simulated phone behind a real phonewire. The phone holds one storage,
// "Internal shared storage", with:
//   DCIM/ (Camera/ with a.jpg (the phone keeps a thumbnail), b.jpg (it keeps none), clip.mp4,
//          .thumbnails/), Music/ (song.mp3), Z/, m/, and the files b, a10, a9 and .hidden
// Tests add to it before the window opens.
class PhoneWindowTest : public SimulatedPhoneTest {
protected:
    void SetUp() override {
        usePrivateHome();
        // Work folders the browser leaves by design (thumbnails, copies) go with the test's home.
        savedTemporary = qgetenv("TMPDIR");
        temporary = home.path("tmp");
        QDir().mkpath(temporary);
        qputenv("TMPDIR", QFile::encodeName(temporary));
        Defaults::resetForTesting();
        Dialogs::startScript();
        Dialogs::clearRecords();
        PhonePresence::setIntervalMilliseconds(60000);
        storage = phone.addStorage("Internal shared storage");
        dcim = phone.addFolder(storage, phoneRootId, "DCIM");
        camera = phone.addFolder(storage, dcim, "Camera");
        photoA = phone.addFile(storage, camera, "a.jpg", jpeg(Qt::red));
        phone.setThumbnail(photoA, jpeg(Qt::blue, 32));
        photoB = phone.addFile(storage, camera, "b.jpg", jpeg(Qt::green));
        phone.addFile(storage, camera, "clip.mp4", "not really a film");
        phone.addFolder(storage, dcim, ".thumbnails");
        music = phone.addFolder(storage, phoneRootId, "Music");
        phone.addFile(storage, music, "song.mp3", "ID3");
        phone.addFolder(storage, phoneRootId, "Z");
        phone.addFolder(storage, phoneRootId, "m");
        for (const char* name : {"b", "a10", "a9", ".hidden"}) phone.addFile(storage, phoneRootId, name, "x");
    }

    void TearDown() override {
        window.reset();
        Dialogs::stopScript();
        PhonePresence::setIntervalMilliseconds(8000);
        if (savedTemporary.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", savedTemporary);
    }

    static QByteArray jpeg(Qt::GlobalColor colour, int side = 64) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }

    Explorer& openWindow() {
        usePhone();
        window = std::make_unique<Explorer>(QUrl::fromLocalFile(home.path()));
        return *window;
    }

    // Navigates the window's active tab to a phone address and waits for its listing.
    AndroidBrowser& show(const QUrl& url = QUrl("android://phone")) {
        if (!window) openWindow();
        window->navigate(url, true);
        AndroidBrowser* browser = window->activePhone();
        EXPECT_TRUE(browser);
        settle(*browser);
        return *browser;
    }

    // The phone folder reached by these names from the phone's root.
    AndroidBrowser& showPath(const QStringList& path) {
        AndroidBrowser& browser = show();
        for (const QString& name : path) {
            const std::optional<int> row = rowOf(browser, name);
            EXPECT_TRUE(row) << name.toStdString();
            if (!row) break;
            browser.openItem(browser.items[*row]);
            settle(*window->activePhone());
        }
        return *window->activePhone();
    }

    static void settle(AndroidBrowser& browser) { EXPECT_TRUE(waitFor([&] { return !browser.busy; })); }

    static std::optional<int> rowOf(const AndroidBrowser& browser, const QString& name) {
        for (int row = 0; row < browser.items.size(); ++row)
            if (browser.items[row].name == name) return row;
        return std::nullopt;
    }

    static void select(AndroidBrowser& browser, const QStringList& chosen) {
        QList<int> rows;
        for (const QString& name : chosen)
            if (const std::optional<int> row = rowOf(browser, name)) rows.append(*row);
        browser.table->selectRows(rows);
    }

    QString statusLine() const { return window->status->text(); }

    TestDir home;
    QString temporary;
    QByteArray savedTemporary;
    std::unique_ptr<Explorer> window;
    quint32 storage = 0, dcim = 0, camera = 0, photoA = 0, photoB = 0, music = 0;
};
