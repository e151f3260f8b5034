// Thumbnails of phone pictures for the tiles, and the pixel size and creation date of phone
// files, fetched one at a time and silently.
#include "PhoneWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>

#include "media/ThumbnailFiles.h"
#include "phone/PhoneTexts.h"

namespace {

// The files below a folder.
QStringList filesIn(const QString& folder) {
    QStringList found;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext()) found << walk.next();
    return found;
}

}  // namespace

class PhoneThumbnailsTest : public PhoneWindowTest {
protected:
    // Asks for the thumbnail of a row's file until the browser knows its outcome.
    std::optional<QImage> fetch(AndroidBrowser& browser, const QString& name) {
        const std::optional<int> row = rowOf(browser, name);
        EXPECT_TRUE(row) << name.toStdString();
        if (!row) return std::nullopt;
        const Entry entry(browser.items[*row]);
        EXPECT_FALSE(browser.thumbnail(entry)) << "nothing at first";
        EXPECT_TRUE(waitFor([&] { return !browser.thumbnailLoading; }));
        return browser.thumbnail(entry);
    }

    // Whether phonewire was asked for a whole file since watchForGets(): a "get" uses up the
    // one-time fault it sets.
    bool getWasSent() const {
        QFile file(phone.descriptionPath());
        file.open(QIODevice::ReadOnly);
        return !QJsonDocument::fromJson(file.readAll()).object().value("faults").toObject().contains("get");
    }

    void watchForGets() {
        phone.reload();
        phone.setFault("get", QJsonObject{{"errors", QJsonArray{"refused by the test"}}}, 1);
        phone.save();
    }
};

TEST_F(PhoneThumbnailsTest, ThePhonesOwnThumbnailOrTheWholePictureMadeSmallHere) {
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    const std::optional<QImage> own = fetch(browser, "a.jpg");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), QSize(32, 32)) << "the phone's thumbnail, as it keeps it";

    const std::optional<QImage> made = fetch(browser, "b.jpg");
    ASSERT_TRUE(made) << "fetched whole and made here";
    EXPECT_GT(qGreen(made->pixel(made->width() / 2, made->height() / 2)), 200);

    // Nothing stays behind: neither the fetched files nor their entries in the desktop's
    // shared thumbnail folder, whose sources are gone.
    EXPECT_EQ(filesIn(browser.thumbnailFolder.toLocalFile()), QStringList());
    EXPECT_EQ(filesIn(ThumbnailFiles::folder()), QStringList());
    EXPECT_EQ(QFileInfo(browser.thumbnailFolder.toLocalFile()).permissions() & 0x0077, 0) << "private";
}

TEST_F(PhoneThumbnailsTest, OnlyPicturesUpToTwentyMebibytesAreFetchedWhole) {
    phone.addEntry(storage, camera, "exact.jpg", false, 20971520);
    phone.addEntry(storage, camera, "over.jpg", false, 20971521);
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    struct Case {
        QString name;
        bool fetched;
    };
    const Case cases[] = {{"exact.jpg", true}, {"over.jpg", false}, {"clip.mp4", false}};
    for (const Case& c : cases) {
        watchForGets();
        EXPECT_FALSE(fetch(browser, c.name)) << c.name.toStdString();
        EXPECT_EQ(getWasSent(), c.fetched) << c.name.toStdString();
        EXPECT_TRUE(browser.thumbnailFailures.contains(Entry(browser.items[*rowOf(browser, c.name)]).url));
    }
    // A failure is never asked again; a busy browser starts nothing, but shows what it has.
    const Entry failed(browser.items[*rowOf(browser, "over.jpg")]);
    EXPECT_FALSE(browser.thumbnail(failed));
    EXPECT_FALSE(browser.thumbnailLoading);
    ASSERT_TRUE(fetch(browser, "a.jpg"));
    browser.lock("Copying from phone\u2026");
    EXPECT_TRUE(browser.thumbnail(Entry(browser.items[*rowOf(browser, "a.jpg")])));
    EXPECT_FALSE(browser.thumbnail(Entry(browser.items[*rowOf(browser, "b.jpg")])));
    EXPECT_FALSE(browser.thumbnailLoading);
}

TEST_F(PhoneThumbnailsTest, MetadataArrivesOncePerListingAndFillsTheRow) {
    phone.setMedia(photoA, 4000, 3000, QString("20240131T101500"));
    phone.setMedia(photoB, 640, std::nullopt, std::nullopt);
    AndroidBrowser& browser = showPath({"Internal shared storage", "DCIM", "Camera"});
    const int a = *rowOf(browser, "a.jpg");
    const int b = *rowOf(browser, "b.jpg");
    browser.items[b].created = "20200101T000000";
    const int dimensions = 2;
    const auto cell = [&](int row) { return browser.table->model()->index(row, dimensions).data().toString(); };
    // Reading every row's text (type-select does) asks nothing: only drawn rows ask.
    browser.table->keyboardSearch("b");
    EXPECT_EQ(names(browser.selectedItems()), QStringList{"b.jpg"});
    EXPECT_TRUE(browser.metadataRequested.isEmpty());
    window->resize(900, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitFor([&] { return browser.metadataRequested.contains(browser.items[a].id); }));
    ASSERT_TRUE(waitFor([&] { return cell(a) == QString::fromUtf8("4000 \u00D7 3000"); }));
    ASSERT_TRUE(waitFor([&] { return browser.items[b].width == 640u; }));
    EXPECT_EQ(browser.items[a].created, QString("20240131T101500"));
    EXPECT_EQ(browser.items[b].height, 0u) << "the phone's own zero";
    EXPECT_FALSE(browser.items[b].created) << "a reply without a date empties it";
    EXPECT_EQ(browser.baseItems[browser.baseItems.indexOf(browser.items[a])].width, 4000u);
    EXPECT_EQ(cell(b), QString::fromUtf8("\u2014"));

    // Folders never ask, nor a busy browser; a new listing asks again.
    browser.requestMetadata(PhoneItem(dcim, storage, "DCIM", true, 0));
    EXPECT_FALSE(browser.metadataRequested.contains(dcim));
    window->hide();  // nothing drawn asks again meanwhile
    browser.reload();
    settle(browser);
    EXPECT_TRUE(browser.metadataRequested.isEmpty());
    browser.lock("Busy");
    browser.requestMetadata(browser.items[a]);
    EXPECT_TRUE(browser.metadataRequested.isEmpty());
}

TEST_F(PhoneThumbnailsTest, NamesFromThePhoneStayNamesAndItsFilesStayInTheThumbnailFolder) {
    const QStringList hostile = {"../../escape.jpg", "<b>bold</b>.jpg", QString::fromUtf8("nul\0.jpg", 8), "..", "a/b"};
    for (const QString& name : hostile) {
        if (name == ".." || name == "a/b") phone.addFolder(storage, music, name);
        else phone.addFile(storage, music, name, jpeg(Qt::yellow));
    }
    AndroidBrowser& browser = showPath({"Internal shared storage", "Music"});
    window->toggleHidden();  // names beginning with "." are hidden names
    settle(browser);
    for (const QString& name : hostile) {
        const std::optional<int> row = rowOf(browser, name);
        ASSERT_TRUE(row) << name.toStdString() << " in " << names(browser.items).join(" | ").toStdString();
        EXPECT_EQ(browser.table->model()->index(*row, 0).data().toString(), name);
        EXPECT_EQ(browser.table->model()->index(*row, 0).data(Qt::ToolTipRole).toString(),
                  "Android USB/Internal shared storage/Music/" + name);
        if (!name.endsWith(".jpg")) continue;
        fetch(browser, name);
    }
    const QDir temporary(QFileInfo(browser.thumbnailFolder.toLocalFile()).path());
    EXPECT_FALSE(QFileInfo::exists(temporary.filePath("escape.jpg")));
    EXPECT_FALSE(QFileInfo::exists(temporary.filePath("../escape.jpg")));
    EXPECT_EQ(filesIn(browser.thumbnailFolder.toLocalFile()), QStringList());
    EXPECT_TRUE(browser.thumbnailCache.contains(Entry(browser.items[*rowOf(browser, "../../escape.jpg")]).url));
}
