// The pixel-dimension service: the text of a size, what is read of images and films, and
// the requests of the file views.
#include "MediaTestSupport.h"
#include "MediaImagesSupport.h"

#include <QMutex>

#include <cmath>

#include "media/MediaDimensions.h"

// Both sides are rounded to whole pixels and lose their sign, but keep their places: -1080 by 1920
// gives "1080 × 1920", not the wide form. One unusable side, be it zero, NaN or infinite, leaves
// the whole size without text. So does 0.5 by 0.5, although 1919.5 is rounded up to 1920.
TEST(DimensionTexts, WholeAbsoluteSizesOrNothing) {
    const struct {
        QSizeF size;
        std::optional<QString> text;
    } cases[] = {
        {{1920, 1080}, "1920 × 1080"},  {{1919.5, 1080.4}, "1920 × 1080"}, {{-1920, -1080}, "1920 × 1080"},
        {{-1080, 1920}, "1080 × 1920"}, {{0, 1080}, std::nullopt},         {{0.5, 0.5}, std::nullopt},
        {{NAN, 10}, std::nullopt},      {{INFINITY, 10}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaDimensions::format(c.size), c.text) << c.size.width() << " by " << c.size.height();
}

TEST(DimensionReads, PicturesByTheirHeaderTurnedByTheirOrientation) {
    TestDir dir;
    // EXIF orientations 5 to 8 include a quarter turn, so the stored 320 by 180 is shown as 180 by
    // 320; 1 to 4 only mirror the picture or turn it upside down, and the sides stay.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString path = dir.path(QString("o%1.jpg").arg(orientation));
        ASSERT_TRUE(writeJpeg(path, {320, 180}, Qt::red, orientation));
        EXPECT_EQ(MediaDimensions::read(QUrl::fromLocalFile(path)), orientation >= 5 ? "180 × 320" : "320 × 180")
            << "orientation " << orientation;
    }
    QImage png(64, 48, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    ASSERT_TRUE(png.save(dir.path("plain.png")));
    // A name that is not UTF-8 is read all the same.
    ASSERT_TRUE(writeJpeg(dir.path("x.jpg"), {33, 44}));
    // The byte E9 followed by a dot is not valid UTF-8, so a QString cannot carry this name
    // faithfully. The picture is therefore written under a plain name and renamed through the raw
    // bytes.
    const QByteArray foreign = QFile::encodeName(dir.path("caf")) + "\xe9.jpg";
    ASSERT_EQ(::rename(QFile::encodeName(dir.path("x.jpg")).constData(), foreign.constData()), 0);
    dir.create({"broken.jpg", "notes.txt"});

    EXPECT_EQ(MediaDimensions::read(QUrl::fromLocalFile(dir.path("plain.png"))), "64 × 48");
    EXPECT_EQ(MediaDimensions::read(urlFromNativePath(foreign)), "33 × 44");
    EXPECT_EQ(MediaDimensions::read(QUrl::fromLocalFile(dir.path("broken.jpg"))), std::nullopt);
    EXPECT_EQ(MediaDimensions::read(QUrl::fromLocalFile(dir.path("missing.png"))), std::nullopt);
}

TEST(DimensionReads, FilmsByTheirTrackTurnedByTheirMatrix) {
    const std::optional<QString> ffmpeg = realFfmpeg();
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    TestDir dir;
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=size=320x180:rate=5:duration=1", "-c:v", "mpeg4"};
    ASSERT_TRUE(makeMedia(*ffmpeg, picture + QStringList{dir.path("clip.mp4")}));
    ASSERT_TRUE(makeMedia(*ffmpeg, picture + QStringList{dir.path("turned.mov")}));
    // The turn is applied to the finished file, so the encoded frames stay 320 by 180; a reader
    // that looked at those alone would miss the expected 180 by 320.
    ASSERT_TRUE(turnFirstTrackQuarter(dir.path("turned.mov")));
    ASSERT_TRUE(makeMedia(*ffmpeg, picture + QStringList{dir.path("clip.mkv")}));
    // An MP4 with sound alone: the container opens, but there is no picture to measure.
    ASSERT_TRUE(makeMedia(*ffmpeg, {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", dir.path("voice.mp4")}));
    dir.create({"fake.mp4"});
    // A playlist names another file: the libraries never open what it names.
    QFile playlist(dir.path("playlist.mp4"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    // The named clip is a real film of 320 by 180, so following the playlist would show up as that
    // text instead of none.
    playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + QFile::encodeName(dir.path("clip.mp4")) +
                   "\n#EXT-X-ENDLIST\n");
    // Closing writes out the buffered text; otherwise the read below could meet an empty file and
    // give no size for the wrong reason.
    playlist.close();

    const struct {
        const char* name;
        std::optional<QString> text;
    } cases[] = {{"clip.mp4", "320 × 180"},  {"turned.mov", "180 × 320"},   {"clip.mkv", "320 × 180"},
                 {"voice.mp4", std::nullopt}, {"fake.mp4", std::nullopt},    {"playlist.mp4", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(MediaDimensions::read(QUrl::fromLocalFile(dir.path(c.name))), c.text) << c.name;
}

// Requests go to the shared service, whose reader is replaced by one that notes each file name
// before reading. Names starting with "broken" fail there without the file being opened.
class DimensionRequestTest : public testing::Test {
protected:
    void SetUp() override {
        MediaDimensions::shared().resetForTesting();
        MediaDimensions::shared().setReaderForTesting([this](const QUrl& url) {
            // Reads run in the background while the test asks for their count. The lock is held
            // until the read returns, so readCount() waits for a read in progress.
            QMutexLocker lock(&mutex);
            reads.append(url.fileName());
            return url.fileName().startsWith("broken") ? std::nullopt : MediaDimensions::read(url);
        });
    }
    void TearDown() override {
        // The installed reader captures this fixture, so it has to be gone from the shared service
        // before the fixture is destroyed.
        MediaDimensions::shared().setReaderForTesting({});
        MediaDimensions::shared().resetForTesting();
    }
    int readCount() {
        QMutexLocker lock(&mutex);
        return int(reads.size());
    }

    QMutex mutex;
    QStringList reads;
    TestDir dir;
};

// The folder is named like a picture yet gets an empty text, not a dash: being a folder counts
// before the extension.
TEST_F(DimensionRequestTest, FoldersAndOtherFilesAnswerAtOnceWithoutARead) {
    dir.create({"Holiday.jpg/", "notes.txt", "song.mp3"});
    const struct {
        const char* name;
        const char* text;
    } cases[] = {{"Holiday.jpg", ""}, {"notes.txt", "—"}, {"song.mp3", "—"}};
    for (const auto& c : cases) {
        std::optional<QString> answer;
        // The callback must run before request() returns: the answer is checked right after, and
        // the variable it writes to lives for this turn of the loop only.
        MediaDimensions::shared().request(entryOf(dir.path(c.name)), [&](const QString& text) { answer = text; });
        EXPECT_EQ(answer, c.text) << c.name;
    }
    // Leaves time for a background read started by mistake to be counted.
    QTest::qWait(20);
    EXPECT_EQ(readCount(), 0);
}

TEST_F(DimensionRequestTest, OneReadPerFileVersionSharedInOrder) {
    ASSERT_TRUE(writeJpeg(dir.path("photo.jpg"), {200, 100}));
    dir.create({"broken.png"});
    MediaDimensions& dimensions = MediaDimensions::shared();
    QStringList answers;
    const Entry photo = entryOf(dir.path("photo.jpg"));
    dimensions.request(photo, [&](const QString& text) { answers.append("a " + text); });
    // Asked while the first read is still pending, this joins it: one read answers both, in the
    // order of asking.
    dimensions.request(photo, [&](const QString& text) { answers.append("b " + text); });
    EXPECT_TRUE(answers.isEmpty()) << "read in the background";
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (QStringList{"a 200 × 100", "b 200 × 100"}));
    EXPECT_EQ(readCount(), 1);

    // Cached texts, a dash included, come back at once.
    const Entry broken = entryOf(dir.path("broken.png"));
    dimensions.request(broken, [&](const QString& text) { answers.append(text); });
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.last(), "—");
    for (const Entry& known : {photo, broken}) {
        std::optional<QString> now;
        dimensions.request(known, [&](const QString& text) { now = text; });
        EXPECT_TRUE(now.has_value());
    }
    // One read for the photo and one for the broken file; the repeated requests added none.
    EXPECT_EQ(readCount(), 2);

    // A changed file is read again.
    ASSERT_TRUE(writeJpeg(dir.path("photo.jpg"), {300, 100}));
    Entry changed = entryOf(dir.path("photo.jpg"));
    // The rewrite may come too soon after the first write for the file's time to differ clearly,
    // so the entry is given a time five seconds later than the old one.
    changed.modified = photo.modified->addSecs(5);
    dimensions.request(changed, [&](const QString& text) { answers.append(text); });
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 4; }));
    EXPECT_EQ(answers.last(), "300 × 100");
}
