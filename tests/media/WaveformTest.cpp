// The waveform: peaks gathered from decoded chunks, the analysis of real files, and the
// timeline's handling of its source.
#include "MediaTestSupport.h"

#include <QMutex>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <vector>

#include "media/WaveformPeaks.h"
#include "media/WaveformSlider.h"

namespace {

// Peaks of `length` frames of the constant `value` on two channels, handed over in chunks of
// the given sizes (repeated until the length is reached).
QList<float> peaksOf(qint64 length, std::vector<qint64> chunks, float value = 0.5f) {
    WaveformPeaks peaks(length);
    // The same two buffers serve every chunk, so no chunk size may exceed 8192. The right channel
    // is negated, so a peak of `value` shows that signs are dropped before channels are compared.
    std::vector<float> left(8192, value), right(8192, -value);
    const std::vector<const float*> channels{left.data(), right.data()};
    qint64 done = 0;
    for (std::size_t i = 0; done < length; ++i) {
        // The last chunk is cut to what remains. For 4096 frames in chunks of 1000 and 37, three
        // pairs make 3111 frames and the seventh chunk shrinks to 985.
        const qint64 size = std::min(chunks[i % chunks.size()], length - done);
        peaks.add(channels, size);
        done += size;
    }
    return peaks.values();
}

// A bucket that got only silence counts as empty here, so callers must feed samples other than
// zero.
int filledBuckets(const QList<float>& peaks) {
    return int(std::count_if(peaks.cbegin(), peaks.cend(), [](float peak) { return peak > 0; }));
}

}  // namespace

TEST(WaveformPeaks, EveryEighthFrameLandsInItsBucket) {
    // One frame in eight is examined, counted over the whole file and not per chunk. With chunks
    // of 1000 and 37 the third chunk starts at frame 1037, so its first examined frame is 1040, at
    // offset 3. A length of 8 examines frame 0 alone, hence one bucket.
    const struct {
        qint64 length;
        std::vector<qint64> chunks;
        int filled;
    } cases[] = {
        {100, {8192}, 13},         // fewer frames than 512 × 8: ⌈100 ÷ 8⌉ buckets
        {4095, {8192}, 512},       // every bucket gets one of the 512 examined frames
        {4096, {1000, 37}, 512},   // chunks of odd sizes examine the same frames
        {8, {8192}, 1},
    };
    for (const auto& c : cases) {
        const QList<float> peaks = peaksOf(c.length, c.chunks);
        ASSERT_EQ(peaks.size(), 512);
        EXPECT_EQ(filledBuckets(peaks), c.filled) << "length " << c.length;
        EXPECT_FLOAT_EQ(*std::max_element(peaks.cbegin(), peaks.cend()), 0.5f) << "absolute values of all channels";
    }
    EXPECT_EQ(peaksOf(4096, {1000, 37}), peaksOf(4096, {8192}));
}

TEST(WaveformPeaks, LongFilesReachTheLastBucketWithoutOverflow) {
    // Three minutes at 48 kHz: position × 512 passes 2³¹ after 4.2 million frames.
    const qint64 length = 3 * 60 * 48000;
    // The length is 8,640,000 frames, and the last position times 512 is about 4.4 billion, beyond
    // even an unsigned 32-bit integer. A wrapped product would leave late buckets empty.
    const QList<float> peaks = peaksOf(length, {8192});
    EXPECT_EQ(filledBuckets(peaks), 512);
    // More frames than the header promised still land in the last bucket, never past it.
    WaveformPeaks longer(1000);
    std::vector<float> samples(8192, 0.25f);
    // With a promised length of 1000, frame 1000 would map to 1000 × 512 ÷ 1000 = 512, one past
    // the last index, 511.
    longer.add({samples.data()}, 8192);
    EXPECT_EQ(longer.values().size(), 512);
    EXPECT_FLOAT_EQ(longer.values().last(), 0.25f);
}

class WaveformFileTest : public testing::Test {
protected:
    void SetUp() override {
        ffmpeg = realFfmpeg();
        // Skipping here also keeps the test bodies from running, so `make` may dereference
        // `ffmpeg` without a check.
        if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    }
    // The output path goes last on the command line, and ffmpeg picks the container from its
    // extension.
    QUrl make(const QString& name, const QStringList& arguments) {
        const QString path = dir.path(name);
        EXPECT_TRUE(makeMedia(*ffmpeg, arguments + QStringList{path})) << name.toStdString();
        return QUrl::fromLocalFile(path);
    }
    std::optional<QString> ffmpeg;
    TestDir dir;
};

TEST_F(WaveformFileTest, ASineOfThreeMinutesFillsEveryBucketToTheEnd) {
    const QUrl sine = make("sine.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=180",
                                        "-af", "volume=0.5"});
    const std::optional<QList<float>> peaks = analyzeWaveform(sine);
    ASSERT_TRUE(peaks);
    ASSERT_EQ(peaks->size(), 512);
    // ffmpeg's sine source has an amplitude of 1/8, halved by the volume filter to about 0.06,
    // which lies between the two bounds. A bucket spans about 0.35 seconds, some 150 cycles, so
    // each one should meet a crest.
    for (int i = 0; i < 512; ++i) ASSERT_GT((*peaks)[i], 0.02f) << "bucket " << i;
    EXPECT_LT(*std::max_element(peaks->cbegin(), peaks->cend()), 0.2f);
}

TEST_F(WaveformFileTest, SilenceGivesZerosAndOtherFilesNothing) {
    const QUrl silence = make("quiet.flac", {"-f", "lavfi", "-i", "anullsrc=sample_rate=44100:channel_layout=stereo",
                                             "-t", "0.5"});
    const std::optional<QList<float>> peaks = analyzeWaveform(silence);
    ASSERT_TRUE(peaks);
    // Silence is a result of 512 zeros, while an unreadable file yields no value at all; callers
    // can tell the two apart.
    EXPECT_EQ(*peaks, QList<float>(512, 0.0f));

    dir.create({"notes.txt", "empty.wav"});
    QFile(dir.path("empty.wav")).resize(0);
    EXPECT_FALSE(analyzeWaveform(QUrl::fromLocalFile(dir.path("notes.txt"))));
    EXPECT_FALSE(analyzeWaveform(QUrl::fromLocalFile(dir.path("empty.wav"))));
    EXPECT_FALSE(analyzeWaveform(QUrl::fromLocalFile(dir.path("missing.mp3"))));
}

// The timeline with a scripted analysis that waits until the test lets it finish.
class WaveformSliderTest : public testing::Test {
protected:
    void SetUp() override {
        // The analyzer runs while the test thread waits, so `started` is guarded by the mutex and
        // `finished` is atomic. Each call is recorded before it blocks on `release`, which lets a
        // test see that an analysis has begun while its result is still held back.
        WaveformSlider::setAnalyzerForTesting([this](const QUrl& url) -> std::optional<QList<float>> {
            {
                QMutexLocker lock(&mutex);
                started.append(url);
            }
            release.acquire();
            ++finished;
            if (url.fileName().startsWith("bad")) return std::nullopt;
            return QList<float>(512, 0.25f);
        });
    }
    void TearDown() override {
        // The analyses still held touch this fixture until they are through.
        release.release(100);
        // Waiting until every started analysis has finished must come before the fixture's members
        // are destroyed, because the analyzer captures `this`.
        EXPECT_TRUE(waitUntil([&] { return finished == startedCount(); }));
        WaveformSlider::setAnalyzerForTesting({});
    }
    int startedCount() {
        QMutexLocker lock(&mutex);
        return int(started.size());
    }

    QMutex mutex;
    QList<QUrl> started;
    QSemaphore release;
    std::atomic<int> finished{0};
};

TEST_F(WaveformSliderTest, OneAnalysisPerSourceAndStaleResultsAreDropped) {
    WaveformSlider slider;
    const QUrl first = QUrl::fromLocalFile("/music/first.mp3");
    const QUrl second = QUrl::fromLocalFile("/music/second.mp3");
    slider.updateSource(first);
    slider.updateSource(first);
    // Setting the same source twice must start one analysis, even though the first has not
    // finished yet.
    ASSERT_TRUE(waitUntil([&] { return startedCount() == 1; }));
    slider.updateSource(second);
    ASSERT_TRUE(waitUntil([&] { return startedCount() == 2; }));
    // The semaphore does not say which waiting analysis gets a permit, so both are let go before
    // the result is read.
    release.release();  // one of the two finishes
    release.release();
    ASSERT_TRUE(waitUntil([&] { return slider.waveformSampleCount() == 512; }));
    // The extra wait leaves time for the other analysis to deliver, so the list is read after both
    // have had their chance.
    QTest::qWait(30);
    EXPECT_EQ(slider.waveform(), QList<float>(512, 0.25f));

    slider.updateSource(std::nullopt);
    EXPECT_EQ(slider.waveformSampleCount(), 0) << "at once";
    slider.updateSource(first);
    // The source is given up before the permit is released, so a result can arrive only when
    // nobody wants it any more.
    slider.updateSource(std::nullopt);
    release.release();
    QTest::qWait(50);
    EXPECT_EQ(slider.waveformSampleCount(), 0) << "a result for a source given up is not kept";
}

TEST_F(WaveformSliderTest, AFailedFileIsNotTriedAgain) {
    WaveformSlider slider;
    const QUrl bad = QUrl::fromLocalFile("/music/bad.mp3");
    slider.updateSource(bad);
    // The semaphore keeps the permit until the analysis asks for it, so releasing before the start
    // is seen does no harm.
    release.release();
    ASSERT_TRUE(waitUntil([&] { return startedCount() == 1; }));
    QTest::qWait(30);
    slider.updateSource(bad);
    QTest::qWait(30);
    // A second attempt would be recorded before it blocked, so the count would reveal it even
    // without another permit.
    EXPECT_EQ(startedCount(), 1);
    EXPECT_EQ(slider.waveformSampleCount(), 0);
}
