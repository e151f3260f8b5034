// The thumbnail service: keys, merged and limited work, failures, and the pictures it makes
// and shares through the desktop's thumbnail folder.
#include "MediaTestSupport.h"
#include "MediaImagesSupport.h"

#include <QImageReader>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>
#include <QSemaphore>

#include <sys/stat.h>
#include <utime.h>

#include "media/MediaThumbnails.h"
#include "media/ThumbnailFiles.h"

namespace {

// Passing nullopt as the time leaves the entry without a modification date.
Entry entry(const QString& path, qint64 size = 10, std::optional<qint64> modifiedMs = 1700000000000) {
    Entry made;
    made.url = QUrl::fromLocalFile(path);
    made.size = size;
    if (modifiedMs) made.modified = QDateTime::fromMSecsSinceEpoch(*modifiedMs);
    return made;
}

}  // namespace

// The key is path, time in seconds and size, joined by bars. 1700000000250 ms becomes
// 1700000000.25, a whole second keeps its ".0", and a missing time counts as 0.0.
TEST(ThumbnailKeys, PathTimeAndSize) {
    const struct {
        Entry entry;
        const char* key;
    } cases[] = {
        {entry("/p/a.jpg", 10), "/p/a.jpg|1700000000.0|10"},
        {entry("/p/a.jpg", 10, 1700000000250), "/p/a.jpg|1700000000.25|10"},
        {entry("/p/b c.png", 0, std::nullopt), "/p/b c.png|0.0|0"},
    };
    for (const auto& c : cases) EXPECT_EQ(MediaThumbnails::key(c.entry), c.key);
    EXPECT_NE(MediaThumbnails::key(entry("/p/a.jpg", 11)), MediaThumbnails::key(entry("/p/a.jpg", 10)));
    EXPECT_NE(MediaThumbnails::key(entry("/p/a.jpg", 10, 1700000001000)), MediaThumbnails::key(entry("/p/a.jpg", 10)));
}

// The ending decides, in upper or lower case, but a folder is refused despite its .jpg, and so is
// a picture whose URL is not a local file.
TEST(ThumbnailKeys, OnlyLocalPicturesAndMovies) {
    Entry folder = entry("/p/Holiday.jpg");
    folder.directory = true;
    Entry phone = entry("/p/x.jpg");
    phone.url = QUrl("android://phone/65537/12/x.jpg");
    const struct {
        Entry entry;
        bool supported;
    } cases[] = {{entry("/p/a.JPG"), true}, {entry("/p/b.png"), true}, {entry("/p/c.mp4"), true},
                 {entry("/p/d.mkv"), true}, {entry("/p/e.txt"), false}, {entry("/p/f.mp3"), false},
                 {entry("/p/noextension"), false}, {folder, false}, {phone, false}};
    for (const auto& c : cases)
        EXPECT_EQ(MediaThumbnails::shared().supports(c.entry), c.supported) << c.entry.url.toString().toStdString();
}

// The service with a scripted generator that holds each job until the test lets it go.
class ThumbnailServiceTest : public testing::Test {
protected:
    void SetUp() override {
        MediaThumbnails::shared().resetForTesting();
        // Runs on the service's threads, several at once, so what it shares with the test is a
        // mutex and a semaphore. Names starting with "quick" do not wait, names containing
        // "broken" fail, and "quick-broken" does both.
        MediaThumbnails::shared().setGeneratorForTesting([this](const QUrl& url) -> std::optional<QImage> {
            {
                // The lock ends with this block, before the wait below. Held any longer, it would
                // block startedNames and the other jobs until the test released this one.
                QMutexLocker lock(&mutex);
                started.append(url.fileName());
            }
            if (!url.fileName().startsWith("quick")) release.acquire();
            if (url.fileName().contains("broken")) return std::nullopt;
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::green);
            return picture;
        });
    }
    void TearDown() override {
        // More permits than any test has jobs waiting, so a test that stopped early leaves no
        // thread stuck.
        release.release(100);
        // The generator uses this fixture's members, so no job may still be running when the
        // fixture goes away; only then is the generator taken out.
        waitUntil([] { return MediaThumbnails::shared().runningForTesting() == 0; });
        MediaThumbnails::shared().setGeneratorForTesting({});
        MediaThumbnails::shared().resetForTesting();
    }
    QStringList startedNames() {
        QMutexLocker lock(&mutex);
        return started;
    }

    // Guards started, which the generator's threads append to while the test reads it.
    QMutex mutex;
    QStringList started;
    // One permit lets one held job finish.
    QSemaphore release;
};

TEST_F(ThumbnailServiceTest, RequestsForOneFileShareOneJobAndArriveInOrder) {
    MediaThumbnails& thumbnails = MediaThumbnails::shared();
    const Entry photo = entry("/p/photo.jpg");
    QList<int> calls;
    QList<qint64> images;
    // All three ask while the job is held or not yet begun, so the later two must join the first.
    for (int caller = 0; caller < 3; ++caller)
        thumbnails.request(photo, [&, caller](const std::optional<QImage>& image) {
            calls.append(caller);
            // Equal cache keys mean that the callers got the same image data, not equal copies; 0
            // stands for no picture.
            images.append(image ? image->cacheKey() : 0);
        });
    // A single permit is enough for three answers, as there is just one job.
    release.release();
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls, (QList<int>{0, 1, 2}));
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[1], images[2]);
    EXPECT_NE(images[0], 0);
    EXPECT_EQ(startedNames(), QStringList{"photo.jpg"});

    // Now from memory, before request returns.
    bool delivered = false;
    thumbnails.request(photo, [&](const std::optional<QImage>& image) { delivered = image.has_value(); });
    // Checked without turning the event loop: a picture in memory is delivered inside the call
    // itself.
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(thumbnails.cached(photo));
    // An edited file is a new key: made again.
    Entry edited = photo;
    // Size is part of the key, so one byte more makes the cached picture no longer count.
    edited.size = 11;
    EXPECT_FALSE(thumbnails.cached(edited));
    thumbnails.request(edited, [](const std::optional<QImage>&) {});
    release.release();
    ASSERT_TRUE(waitUntil([&] { return startedNames().size() == 2; }));

    // Files that are no pictures never answer.
    bool answered = false;
    thumbnails.request(entry("/p/readme.txt"), [&](const std::optional<QImage>&) { answered = true; });
    // Nothing can be waited for when no answer is expected, so a late one gets a little time to
    // show up.
    QTest::qWait(20);
    EXPECT_FALSE(answered);
}

TEST_F(ThumbnailServiceTest, AtMostFourAtATimeInTheOrderAsked) {
    MediaThumbnails& thumbnails = MediaThumbnails::shared();
    QStringList arrived;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QString("photo%1.jpg").arg(i);
        thumbnails.request(entry("/p/" + name), [&arrived, name](const std::optional<QImage>&) { arrived.append(name); });
    }
    ASSERT_TRUE(waitUntil([&] { return startedNames().size() == 4; }));
    // Gives a fifth job time to start if the limit did not hold.
    QTest::qWait(30);
    // Started in the order asked; the four threads may note it in any order.
    QStringList running = startedNames();
    running.sort();
    EXPECT_EQ(running, (QStringList{"photo1.jpg", "photo2.jpg", "photo3.jpg", "photo4.jpg"}));
    EXPECT_EQ(thumbnails.runningForTesting(), 4);
    // One of the four ends and frees its slot, which the fifth request takes.
    release.release();
    ASSERT_TRUE(waitUntil([&] { return startedNames().size() == 5; })) << "the fifth starts when one ends";
    // Four permits for the three still held and the fifth.
    release.release(4);
    ASSERT_TRUE(waitUntil([&] { return arrived.size() == 5; }));
}

// A thumbnail already in the shared folder is read at once, while the four generation slots
// are all taken; it is never generated.
TEST_F(ThumbnailServiceTest, SharedThumbnailsArriveWhileGenerationIsBusy) {
    usePrivateHome();
    TestDir files;
    ASSERT_TRUE(writeJpeg(files.path("ready.jpg"), {64, 48}));
    const QUrl ready = QUrl::fromLocalFile(files.path("ready.jpg"));
    // Makes the picture without the scripted generator, which would block here on a name like
    // this, and leaves a copy in the private home's thumbnail folder.
    ASSERT_TRUE(MediaThumbnails::generate(ready));

    MediaThumbnails& thumbnails = MediaThumbnails::shared();
    for (int i = 1; i <= 4; ++i) thumbnails.request(entry(QString("/p/held%1.jpg").arg(i)), [](const std::optional<QImage>&) {});
    // Goes on only when all four slots are held, as a free slot would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return startedNames().size() == 4; }));
    std::optional<QImage> arrived;
    thumbnails.request(Entry(ready), [&](const std::optional<QImage>& image) { arrived = image; });
    ASSERT_TRUE(waitUntil([&] { return arrived.has_value(); }));
    // The scripted generator makes 8 × 8 pictures, so this size shows that the stored file was
    // read.
    EXPECT_EQ(arrived->size(), QSize(64, 48));
    EXPECT_EQ(thumbnails.runningForTesting(), 4);
    EXPECT_FALSE(startedNames().contains("ready.jpg"));
}

TEST_F(ThumbnailServiceTest, FailuresAnswerNoneOnceAndAreRememberedBoundedly) {
    MediaThumbnails& thumbnails = MediaThumbnails::shared();
    const Entry broken = entry("/p/broken.jpg");
    QList<bool> answers;
    for (int i = 0; i < 2; ++i)
        thumbnails.request(broken, [&](const std::optional<QImage>& image) { answers.append(image.has_value()); });
    // Both requests share one failing job, so one permit brings both answers.
    release.release();
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (QList<bool>{false, false}));
    // A remembered failure is met with silence, not with a second "none"; an answer would make the
    // count 3.
    thumbnails.request(broken, [&](const std::optional<QImage>&) { answers.append(true); });
    QTest::qWait(30);
    EXPECT_EQ(answers.size(), 2) << "a failed file is not asked for again";
    EXPECT_EQ(startedNames().size(), 1);

    // 1,024 more failures fill the set to 1,025; the next one starts it afresh with only itself.
    const auto failMany = [&](int count) {
        // Answers come through the event loop, so a local loop runs until enough have arrived.
        QEventLoop loop;
        int done = 0;
        // Always asks for the same 1,025 files; count is only how many answers to wait for.
        for (int i = 0; i < 1025; ++i)
            thumbnails.request(entry(QString("/p/quick-broken-%1.jpg").arg(i)), [&](const std::optional<QImage>&) {
                if (++done == count) loop.quit();
            });
        // Ends the wait if answers stay out; the returned number then falls short and the check
        // fails.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        // Answers beyond count would arrive now and raise the number returned.
        QTest::qWait(20);
        return done;
    };
    // The set already holds broken.jpg, so 1,024 of these fill it to 1,025 and the last one
    // empties it, which also forgets broken.jpg.
    EXPECT_EQ(failMany(1025), 1025);
    thumbnails.request(broken, [&](const std::optional<QImage>&) { answers.append(true); });
    release.release();
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; })) << "eligible again after the set was emptied";
    // The same 1,025 names are asked for again. One of them survived the emptying and stays
    // silent, which leaves 1,024 answers.
    EXPECT_EQ(failMany(1024), 1024) << "of the 1,025, only the newest failure is still recorded";
}

// Real pictures, real films and the shared thumbnail folder.
class ThumbnailFilesTest : public testing::Test {
protected:
    // Each test gets a home of its own, so the thumbnail folder starts without copies from other
    // tests.
    void SetUp() override { home = usePrivateHome(); }
    QString home;
    TestDir dir;
};

TEST_F(ThumbnailFilesTest, NamesFollowTheDesktopConvention) {
    // The example of the desktop's thumbnail convention: this URI hashes to this name.
    EXPECT_TRUE(ThumbnailFiles::thumbnailPath("/home/jens/photos/me.png", "normal")
                    .endsWith("/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    // Escaping works on the bytes of the name, not on characters: the lone byte e9 becomes %E9
    // although it is not valid UTF-8. Slashes stay as they are.
    EXPECT_EQ(ThumbnailFiles::fileURI("/p/a b;c#%\xe9.jpg"), "file:///p/a%20b%3Bc%23%25%E9.jpg");
    EXPECT_EQ(ThumbnailFiles::folder(), home + "/.cache/thumbnails");
    qputenv("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(ThumbnailFiles::folder(), home + "/.cache/thumbnails") << "only an absolute setting counts";
    // Puts an absolute setting back, so the relative one does not outlast this test.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
}

TEST_F(ThumbnailFilesTest, PicturesAreFittedTurnedUprightAndShared) {
    ASSERT_TRUE(writeJpeg(dir.path("wide.jpg"), {1600, 900}));
    ASSERT_TRUE(writeJpeg(dir.path("turned.jpg"), {320, 180}, Qt::blue, 6));
    const struct {
        const char* name;
        // The longer side is held to 640, so 1600 × 900 shrinks by 0.4 to 640 × 360. The small
        // picture is not enlarged, only turned, which swaps its sides.
        QSize size;
    } cases[] = {{"wide.jpg", {640, 360}}, {"turned.jpg", {180, 320}}};
    for (const auto& c : cases) {
        const std::optional<QImage> made = MediaThumbnails::generate(QUrl::fromLocalFile(dir.path(c.name)));
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->size(), c.size) << c.name;
    }

    // The shared copy: x-large, at most 512, with the file's URI and time, private to us.
    const QByteArray wide = QFile::encodeName(dir.path("wide.jpg"));
    const QString stored = ThumbnailFiles::thumbnailPath(wide, "x-large");
    QImageReader reader(stored);
    const QImage copy = reader.read();
    ASSERT_FALSE(copy.isNull());
    // The stored copy has a limit of its own, apart from the returned picture: 1600 × 900 times
    // 0.32 is 512 × 288.
    EXPECT_EQ(copy.size(), QSize(512, 288));
    struct stat facts {};
    ASSERT_EQ(::stat(wide.constData(), &facts), 0);
    EXPECT_EQ(copy.text("Thumb::URI"), "file://" + dir.path("wide.jpg"));
    EXPECT_EQ(copy.text("Thumb::MTime"), QString::number(facts.st_mtime));
    struct stat thumbnail {}, folder {};
    ASSERT_EQ(::stat(QFile::encodeName(stored).constData(), &thumbnail), 0);
    ASSERT_EQ(::stat(QFile::encodeName(home + "/.cache/thumbnails").constData(), &folder), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(thumbnail.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // One file for each of the two pictures; hidden ones are listed too, so a leftover with a
    // leading dot would be counted.
    EXPECT_EQ(QDir(home + "/.cache/thumbnails/x-large").entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary files left";

    // Another program's current thumbnail is used as it is.
    QImage theirs(100, 50, QImage::Format_RGB32);
    theirs.fill(Qt::yellow);
    theirs.setText("Thumb::URI", QString::fromUtf8(ThumbnailFiles::fileURI(wide)));
    // URI and time must both match the photo for the thumbnail to count as current.
    theirs.setText("Thumb::MTime", QString::number(facts.st_mtime));
    ASSERT_TRUE(theirs.save(stored, "png"));
    std::optional<QImage> again = MediaThumbnails::generate(QUrl::fromLocalFile(dir.path("wide.jpg")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(100, 50));

    // Once the file is changed, that thumbnail is stale and a new one is made.
    struct utimbuf later {facts.st_atime, facts.st_mtime + 60};
    ASSERT_EQ(::utime(wide.constData(), &later), 0);
    again = MediaThumbnails::generate(QUrl::fromLocalFile(dir.path("wide.jpg")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(640, 360));
    // The stale copy was replaced on disk as well, not just passed over.
    EXPECT_EQ(QImage(stored).text("Thumb::MTime"), QString::number(facts.st_mtime + 60));
}

// "\xff.jpg" and "\xfe.jpg" both read as "\uFFFD.jpg": each keeps a key, a picture and a shared
// thumbnail of its own.
TEST_F(ThumbnailFilesTest, NamesThatAreNotUTF8GetThumbnailsOfTheirOwn) {
    const QByteArray base = QFile::encodeName(dir.path());
    const struct {
        QByteArray name;
        QSize size;
    } cases[] = {{"\xff.jpg", {320, 180}}, {"\xfe.jpg", {90, 160}}};
    QSet<QString> keys;
    for (const auto& c : cases) {
        ASSERT_TRUE(writeJpeg(dir.path("made.jpg"), c.size));
        // Joined as bytes, because a QString cannot carry a byte such as ff without loss.
        const QByteArray path = base + '/' + c.name;
        // The helper takes a QString path, so the picture is written under an ordinary name and
        // then renamed with the native call.
        ASSERT_EQ(::rename(QFile::encodeName(dir.path("made.jpg")).constData(), path.constData()), 0);
        // Size and time are the same for both files, so only the path can keep their keys apart.
        Entry item = entry(dir.path("x.jpg"));
        item.url = urlFromNativePath(path);
        keys.insert(MediaThumbnails::key(item));

        const std::optional<QImage> made = MediaThumbnails::generate(item.url);
        ASSERT_TRUE(made) << c.name.toHex().constData();
        EXPECT_EQ(made->size(), c.size);
        const QImage shared(ThumbnailFiles::thumbnailPath(path, "x-large"));
        EXPECT_EQ(shared.size(), c.size);
        EXPECT_EQ(shared.text("Thumb::URI").toLatin1(), ThumbnailFiles::fileURI(path));
    }
    EXPECT_EQ(keys.size(), 2) << "same size and time, two keys";
    // A second pass with both thumbnails stored: had they shared a name, the later one would have
    // replaced the earlier and given the wrong size here.
    for (const auto& c : cases)
        EXPECT_EQ(MediaThumbnails::generate(urlFromNativePath(base + '/' + c.name))->size(), c.size) << "read back";
}

TEST_F(ThumbnailFilesTest, FilmsGiveAnUprightFrameAndOtherFilesNothing) {
    const std::optional<QString> ffmpeg = realFfmpeg();
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    // Two seconds of a generated test picture, so no sample film is needed.
    const QStringList source{"-f", "lavfi", "-i", "testsrc=size=320x180:rate=10:duration=2", "-c:v", "mpeg4"};
    ASSERT_TRUE(makeMedia(*ffmpeg, source + QStringList{dir.path("clip.mp4")}));
    ASSERT_TRUE(makeMedia(*ffmpeg, source + QStringList{dir.path("phone.mp4")}));
    // The frames stay 320 × 180 and only the track's rotation changes, so an upright frame must
    // come out as 180 × 320.
    ASSERT_TRUE(turnFirstTrackQuarter(dir.path("phone.mp4")));
    dir.create({"fake.mp4", "fake.jpg"});
    // Opening a pipe that nobody writes to would wait without end, so it has to be refused before
    // a plain blocking open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe.jpg")).constData(), 0600), 0);

    const struct {
        const char* name;
        std::optional<QSize> size;
    } cases[] = {{"clip.mp4", QSize(320, 180)}, {"phone.mp4", QSize(180, 320)}, {"fake.mp4", std::nullopt},
                 {"fake.jpg", std::nullopt},     {"pipe.jpg", std::nullopt},      {"missing.jpg", std::nullopt}};
    for (const auto& c : cases) {
        const std::optional<QImage> made = MediaThumbnails::generate(QUrl::fromLocalFile(dir.path(c.name)));
        // Comparing optionals covers both outcomes: a missing picture equals a missing size.
        EXPECT_EQ(made ? std::optional<QSize>(made->size()) : std::nullopt, c.size) << c.name;
    }
}
