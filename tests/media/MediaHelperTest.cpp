// The media helper: hostile films cost only their own answers, a helper that dies or hangs is
// replaced, and the helper program answers what it is asked and nothing else.
#include "MediaTestSupport.h"

#include "common/FifoInput.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "explorer/Entry.h"
#include "media/MediaDimensions.h"
#include "media/MediaHelper.h"
#include "media/MediaThumbnails.h"

namespace {

const QString dash = QStringLiteral("\u2014");

class MediaHelperTest : public testing::Test {
protected:
    void SetUp() override {
        usePrivateHome();
        MediaHelper::resetForTesting();
        MediaThumbnails::shared().resetForTesting();
        MediaDimensions::shared().resetForTesting();
        ffmpeg = realFfmpeg();
    }
    void TearDown() override {
        MediaHelper::setDeadlineForTesting(std::nullopt);
        MediaHelper::setHelperPath({});
        MediaHelper::resetForTesting();
    }

    bool makeFilm(const QString& name) {
        return makeMedia(*ffmpeg, {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=2", "-c:v", "mpeg4",
                                   dir.path(name)});
    }

    // What the window's two services answer for the file, once both have answered.
    struct Answers {
        std::optional<QImage> thumbnail;
        QString dimensions;
    };
    Answers ask(const QString& name, QSet<qint64>* helpersSeen = nullptr) {
        const Entry item(QUrl::fromLocalFile(dir.path(name)));
        Answers answers;
        bool thumbnailCame = false, dimensionsCame = false;
        MediaThumbnails::shared().request(item, [&](const std::optional<QImage>& picture) {
            answers.thumbnail = picture;
            thumbnailCame = true;
        });
        MediaDimensions::shared().request(item, [&](const QString& text) {
            answers.dimensions = text;
            dimensionsCame = true;
        });
        // Far longer than any deadline of these tests, far shorter than the endless film.
        const bool came = waitUntil(
            [&] {
                if (helpersSeen)
                    for (qint64 pid : MediaHelper::runningHelpersForTesting()) helpersSeen->insert(pid);
                return thumbnailCame && dimensionsCame;
            },
            60000);
        EXPECT_TRUE(came) << name.toStdString() << ": the services never answered";
        return answers;
    }

    // An executable shell script standing in for the helper.
    QString standIn(const QString& name, const QByteArray& body) {
        const QString path = dir.path(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    static QSet<qint64> runningHelpers() {
        const QList<qint64> pids = MediaHelper::runningHelpersForTesting();
        return QSet<qint64>(pids.cbegin(), pids.cend());
    }

    void write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The soft and the hard limit of the process's address space, as /proc shows them.
    static std::pair<QByteArray, QByteArray> addressSpaceLimits(qint64 pid) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        if (!limits.open(QIODevice::ReadOnly)) return {};
        for (const QByteArray& line : limits.readAll().split('\n')) {
            if (!line.startsWith("Max address space")) continue;
            const QList<QByteArray> fields = line.mid(17).simplified().split(' ');
            if (fields.size() >= 2) return {fields[0], fields[1]};
        }
        return {};
    }

    static bool gone(qint64 pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

    // Whether the process has ended and waits to be reaped.
    static bool ended(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && line.mid(close + 2, 1) == "Z";
    }

    TestDir dir;
    std::optional<QString> ffmpeg;
};

}  // namespace

TEST_F(MediaHelperTest, HostileFilmsFailWithinTheDeadlineAndTheNextFilmStillGetsItsPicture) {
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(makeFilm("good.mp4"));
    ASSERT_TRUE(makeFilm("endless.mkv"));
    QFile good(dir.path("good.mp4"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray film = good.readAll();
    // Cut off before its index, which the encoder writes last.
    write("truncated.mp4", film.left(film.size() / 2));
    QByteArray noise(8192, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + i / 13) & 0xff);
    write("random.mp4", noise);
    // The headers of a Matroska film, then a terabyte of nothing (a sparse file): the reader
    // searches it for the next element and would not be done for the better part of an hour.
    QFile endless(dir.path("endless.mkv"));
    ASSERT_TRUE(endless.open(QIODevice::ReadWrite));
    const qsizetype firstCluster = endless.readAll().indexOf("\x1F\x43\xB6\x75");
    ASSERT_GT(firstCluster, 0);
    ASSERT_TRUE(endless.resize(firstCluster));
    ASSERT_TRUE(endless.resize(qint64(1) << 40));
    endless.close();

    // Long enough for a fresh helper to start and read a good film on a busy machine.
    MediaHelper::setDeadlineForTesting(std::chrono::milliseconds(5000));
    for (const char* name : {"truncated.mp4", "random.mp4", "endless.mkv"}) {
        QSet<qint64> helpers;
        const Answers answers = ask(name, &helpers);
        EXPECT_FALSE(answers.thumbnail) << name;
        EXPECT_EQ(answers.dimensions, dash) << name;
        if (QByteArray(name) == "endless.mkv") {
            ASSERT_FALSE(helpers.isEmpty());
            for (qint64 pid : helpers) EXPECT_TRUE(gone(pid)) << "the helper that hung was ended and reaped";
        }
    }

    // A fresh helper serves the next film, within the deadline a user's film has: on a busy
    // machine the helper's start alone may take seconds.
    MediaHelper::setDeadlineForTesting(std::nullopt);
    const Answers next = ask("good.mp4");
    ASSERT_TRUE(next.thumbnail) << "the next good film gets its thumbnail";
    EXPECT_EQ(next.thumbnail->size(), QSize(160, 90));
    EXPECT_EQ(next.dimensions, "160 × 90");

    // The film that hung is remembered: asking again costs no helper and no deadline.
    const QSet<qint64> before = runningHelpers();
    EXPECT_FALSE(MediaHelper::videoSize(QUrl::fromLocalFile(dir.path("endless.mkv"))));
    EXPECT_FALSE(MediaHelper::thumbnail(QUrl::fromLocalFile(dir.path("endless.mkv"))));
    EXPECT_EQ(runningHelpers(), before);
}

TEST_F(MediaHelperTest, AHelperThatDiesOrBabblesIsReplacedAndOnlyItsFileIsBlamed) {
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(makeFilm("good.mp4"));
    ASSERT_TRUE(makeFilm("other.mp4"));
    const QUrl goodFilm = QUrl::fromLocalFile(dir.path("good.mp4"));
    const QUrl otherFilm = QUrl::fromLocalFile(dir.path("other.mp4"));

    // A waiting helper killed from outside: the next request gets a fresh one, and the film it
    // was for is not blamed.
    ASSERT_EQ(MediaHelper::videoSize(goodFilm), QSizeF(160, 90));
    const QSet<qint64> first = runningHelpers();
    ASSERT_EQ(first.size(), 1);
    ::kill(pid_t(*first.begin()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return ended(*first.begin()); }));
    EXPECT_EQ(MediaHelper::videoSize(goodFilm), QSizeF(160, 90));
    EXPECT_FALSE(runningHelpers().contains(*first.begin()));
    EXPECT_TRUE(gone(*first.begin())) << "reaped";

    // Helpers that crash on the request, or answer with something that is no reply: the
    // request gets none, the helper is ended, and that film stays failed for the run.
    struct Case {
        const char* name;
        QByteArray body;
    };
    const Case cases[] = {
        {"crashes", "read line\nkill -SEGV $$"},
        {"babbles", "read line\necho 'thumbnail: done'\nexec sleep 30"},
    };
    for (const Case& c : cases) {
        MediaHelper::resetForTesting();
        MediaHelper::setHelperPath(standIn(c.name, c.body));
        EXPECT_FALSE(MediaHelper::videoSize(otherFilm)) << c.name;
        EXPECT_TRUE(runningHelpers().isEmpty()) << c.name << ": the helper was ended";

        MediaHelper::setHelperPath({});
        EXPECT_FALSE(MediaHelper::videoSize(otherFilm)) << c.name << ": remembered as failed";
        EXPECT_TRUE(runningHelpers().isEmpty()) << c.name << ": no helper asked about it again";
        EXPECT_EQ(MediaHelper::videoSize(goodFilm), QSizeF(160, 90)) << c.name << ": other films go on";
    }
}

// Peaks are shares of full scale, whatever a helper says.
TEST_F(MediaHelperTest, WaveformPeaksAreKeptBetweenSilenceAndFullScale) {
    write("song.wav", "RIFF");
    MediaHelper::setHelperPath(
        standIn("peaks", "while read line; do echo '{\"peaks\":[1e308,-1e308,-0.5,0.25,1.5,1]}'; done"));
    EXPECT_EQ(MediaHelper::waveformPeaks(QUrl::fromLocalFile(dir.path("song.wav"))),
              std::optional<QList<float>>(QList<float>{1, 0, 0, 0.25f, 1, 1}));
}

TEST_F(MediaHelperTest, TheHelperAnswersItsRequestsAndNothingElse) {
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(makeFilm("film.mp4"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.path("pipe.mp4")).constData(), 0600), 0);
    const QByteArray film = QUrl::fromLocalFile(dir.path("film.mp4")).toEncoded();
    const QByteArray pipe = QUrl::fromLocalFile(dir.path("pipe.mp4")).toEncoded();
    const struct {
        QByteArray request;
        QByteArray reply;
    } cases[] = {
        {"[\"dimensions\",\"" + film + "\"]", "{\"height\":90.0,\"width\":160.0}"},
        {"[\"peaks\",\"" + film + "\"]", "{\"error\":\"no audio\"}"},
        {"[\"thumbnail\",\"" + pipe + "\"]", "{\"error\":\"not a readable file\"}"},
        // "film.mp4%00x" names no file; cut at the NUL it would name film.mp4.
        {"[\"thumbnail\",\"" + film + "%00x\"]", "{\"error\":\"not a readable file\"}"},
        {"[\"dimensions\",\"file://elsewhere" + dir.path("film.mp4").toUtf8() + "\"]",
         "{\"error\":\"not a local file\"}"},
        {"[\"dimensions\",\"film.mp4\"]", "{\"error\":\"not a local file\"}"},
        {"[\"dimensions\"]", "{\"error\":\"unknown request\"}"},
        {"[\"rotate\",\"" + film + "\"]", "{\"error\":\"unknown request\"}"},
        {"[\"" + QByteArray(17 << 20, 'x') + "\"]", "{\"error\":\"the request is too long\"}"},
        {"[\"dimensions\",\"" + film + "\"]", "{\"height\":90.0,\"width\":160.0}"},
    };
    QByteArray input;
    QByteArray expected;
    for (const auto& c : cases) {
        input += c.request + '\n';
        expected += c.reply + '\n';
    }
    // A line that is no array of strings ends the helper; what follows is never read.
    input += "[1]\n[\"dimensions\",\"" + film + "\"]\n";

    QProcess helper;
    helper.start(MediaHelper::helperPath(), {"--serve"});
    ASSERT_TRUE(helper.waitForStarted());
    helper.write(input);
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(helper.readAllStandardOutput(), expected);
}

// The scaler writes its rows in blocks past a row's last pixel; a picture whose rows are exactly
// as wide as its pixels took the overrun in the heap, and glibc's checks abort the helper.
TEST_F(MediaHelperTest, FilmsOfAnyWidthGetTheirPictureUnderMallocChecking) {
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    const struct {
        int width;
        int height;
    } sizes[] = {
        // Widths the scaler overran.
        {200, 150}, {250, 188}, {330, 248}, {426, 240},
        // And some it did not.
        {2, 2}, {160, 90}, {256, 144}, {512, 384},
    };
    QByteArray input;
    for (const auto& size : sizes) {
        const QString name = QStringLiteral("%1x%2.mp4").arg(size.width).arg(size.height);
        ASSERT_TRUE(makeMedia(*ffmpeg, {"-f", "lavfi", "-i",
                                        QStringLiteral("testsrc=size=%1x%2:rate=5:duration=1").arg(size.width).arg(size.height),
                                        "-c:v", "mpeg4", dir.path(name)}))
            << name.toStdString();
        input += "[\"thumbnail\",\"" + QUrl::fromLocalFile(dir.path(name)).toEncoded() + "\"]\n";
    }

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifndef __SANITIZE_ADDRESS__
    // The address sanitizer brings its own allocator, which must come first.
    environment.insert("GLIBC_TUNABLES", "glibc.malloc.check=3");
    environment.insert("LD_PRELOAD", "libc_malloc_debug.so.0");
#endif
    helper.setProcessEnvironment(environment);
    helper.start(MediaHelper::helperPath(), {"--serve"});
    ASSERT_TRUE(helper.waitForStarted());
    helper.write(input);
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().constData();

    const QList<QByteArray> replies = helper.readAllStandardOutput().split('\n');
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const QString size = QStringLiteral("%1x%2").arg(sizes[i].width).arg(sizes[i].height);
        ASSERT_LT(qsizetype(i), replies.size()) << size.toStdString() << ": no answer";
        const QJsonObject reply = QJsonDocument::fromJson(replies[qsizetype(i)]).object();
        ASSERT_TRUE(reply.contains("path")) << size.toStdString() << ": " << replies[qsizetype(i)].constData();
        EXPECT_EQ(QImage(reply.value("path").toString()).size(), QSize(sizes[i].width, sizes[i].height))
            << size.toStdString();
    }
}

// The bytes of an over-long line that the reader had not yet discarded when the input ended
// once came back as a line of their own, and were answered.
TEST_F(MediaHelperTest, TheTailOfAnOverlongLastLineIsNotARequest) {
    EXPECT_EQ(answersToOverlongLastLine(MediaHelper::helperPath(), QProcessEnvironment::systemEnvironment(), dir.path(),
                                        R"(["delete","1"])"),
              QByteArray("{\"error\":\"the request is too long\"}\n"));
}

// A file of a hundred bytes whose header claims a gigabyte had FFmpeg allocate and zero it all
// before reading on; the helper refuses such an allocation, and the file fails alone.
TEST_F(MediaHelperTest, ATinyFileThatClaimsAGigabyteFailsAloneWithoutTakingIt) {
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(makeFilm("film.mp4"));
    const auto le32 = [](quint32 n) {
        const char bytes[] = {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff), char(n >> 24)};
        return QByteArray(bytes, 4);
    };
    // 8 kHz mono 16-bit PCM; a LIST chunk whose one INFO text claims 0x40001900 bytes; a few samples.
    const QByteArray format = QByteArray::fromHex("01000100401f0000803e00000200" "1000");
    QByteArray body = "WAVE" + ("fmt " + le32(16) + format) +
                      ("LIST" + le32(0x40001900) + "INFO" + "INAM" + le32(0x40001900 - 8) + QByteArray(8, 'x')) +
                      ("data" + le32(43) + QByteArray(43, '\x10'));
    write("claims.wav", "RIFF" + le32(quint32(body.size())) + body);
    ASSERT_EQ(QFileInfo(dir.path("claims.wav")).size(), 115);

    QProcess helper;
    helper.start(MediaHelper::helperPath(), {"--serve"});
    ASSERT_TRUE(helper.waitForStarted());
    const auto ask = [&](const char* word, const QString& name) {
        helper.write("[\"" + QByteArray(word) + "\",\"" + QUrl::fromLocalFile(dir.path(name)).toEncoded() + "\"]\n");
        while (!helper.canReadLine())
            if (!helper.waitForReadyRead(60000)) return QJsonObject();
        return QJsonDocument::fromJson(helper.readLine()).object();
    };
    // What the helper has held at most, read while it runs.
    const auto peakKiB = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(helper.processId()));
        if (!status.open(QIODevice::ReadOnly)) return qint64(-1);
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
        return qint64(-1);
    };

    for (const char* word : {"peaks", "dimensions", "thumbnail"}) {
        const QJsonObject reply = ask(word, "claims.wav");
        EXPECT_TRUE(reply.contains("error")) << word;
    }
    const qint64 peak = peakKiB();
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 256 * 1024) << "KiB held at most";
    EXPECT_TRUE(ask("thumbnail", "film.mp4").contains("path")) << "the next film gets its picture";

#ifndef __SANITIZE_ADDRESS__
    // And the helper as a whole has a ceiling, whatever allocates (not in a build with the address
    // sanitizer, whose shadow memory takes more address space than any ceiling).
    const QByteArray addressSpace = addressSpaceLimits(helper.processId()).first;
    bool numeric = false;
    const qint64 bytes = addressSpace.toLongLong(&numeric);
    EXPECT_TRUE(numeric && bytes <= (qint64(3) << 29)) << "address space: " << addressSpace.constData();
#endif
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(60000));
}

#ifndef __SANITIZE_ADDRESS__
// The helper lowers its address space to a gigabyte, and never raises a limit it was given: a
// lower soft limit under a higher hard one once came out as a gigabyte.
TEST_F(MediaHelperTest, TheHelperKeepsALowerAddressSpaceLimit) {
    rlimit own{};
    if (::getrlimit(RLIMIT_AS, &own) != 0 || own.rlim_max != RLIM_INFINITY)
        GTEST_SKIP() << "this process may not give its children an unlimited address space";
    constexpr rlim_t mebibyte = rlim_t(1) << 20;
    const struct {
        rlim_t soft, hard;
        QByteArray expectedSoft, expectedHard;
    } cases[] = {
        {768 * mebibyte, RLIM_INFINITY, QByteArray::number(768 << 20), QByteArray::number(1 << 30)},
        {640 * mebibyte, 900 * mebibyte, QByteArray::number(640 << 20), QByteArray::number(900 << 20)},
        {RLIM_INFINITY, 2048 * mebibyte, QByteArray::number(1 << 30), QByteArray::number(1 << 30)},
    };
    for (const auto& c : cases) {
        QProcess helper;
        helper.setChildProcessModifier([&c] {
            const rlimit limit{c.soft, c.hard};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        helper.start(MediaHelper::helperPath(), {"--serve"});
        ASSERT_TRUE(helper.waitForStarted());
        // An answer comes once the helper has set its limits.
        helper.write("[\"dimensions\",\"nowhere\"]\n");
        ASSERT_TRUE(helper.waitForReadyRead(30000)) << c.expectedSoft.constData();
        const auto [soft, hard] = addressSpaceLimits(helper.processId());
        EXPECT_EQ(soft.toStdString(), c.expectedSoft.toStdString()) << "given " << c.soft << " and " << c.hard;
        EXPECT_EQ(hard.toStdString(), c.expectedHard.toStdString()) << "given " << c.soft << " and " << c.hard;
        helper.closeWriteChannel();
        ASSERT_TRUE(helper.waitForFinished(30000));
    }
}
#endif
