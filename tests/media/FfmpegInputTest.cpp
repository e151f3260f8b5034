// ffmpeg reads the one file it is given: a playlist dressed up as a video or a song would lead it
// to the local files it names, so such a file fails to convert while real media still converts.
#include "MediaTestSupport.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include "common/NativeFiles.h"
#include "platform/ChildProcess.h"
#include "platform/RegularFile.h"

namespace {

// ffmpeg run on `input` as a decode runs it: the file checked and passed as a descriptor.
ProgramOutcome decode(const QByteArray& input, const QUrl& output, bool video = false) {
    const std::optional<RegularFile> checked = RegularFile::open(input);
    if (!checked) return ProgramOutcome{systemError(EBADF)};
    const qint64 length = checked->status().st_size;
    const qint64 limit = outputLimit(heldBytes(checked->status()));
    ProgramCall call{QFile::encodeName(*realFfmpeg()), video ? VideoPreview::conversionArguments(length, limit, output)
                                                             : AudioPreview::decodingArguments(length, limit, output)};
    call.passed = checked->descriptor();
    return runProgram(call);
}

// The real ffmpeg, and a folder of media it made.
class FfmpegInput : public testing::Test {
protected:
    void SetUp() override {
        ffmpeg = realFfmpeg();
        if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    }
    void make(const QString& name, const QStringList& arguments) {
        ASSERT_TRUE(makeMedia(*ffmpeg, arguments + QStringList{dir.path(name)})) << name.toStdString();
    }

    std::optional<QString> ffmpeg;
    TestDir dir;
};

TEST_F(FfmpegInput, APlaylistInDisguiseIsNotFollowed) {
    make("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4"});
    make("clip.ts", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg2video"});
    make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
    const auto write = [&](const QString& name, const QByteArray& text) {
        writeNativeFile(QFile::encodeName(dir.path(name)), text);
    };
    write("concat.mp4", "ffconcat version 1.0\nfile clip.mp4\n");
    write("stream.mkv", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\nclip.ts\n"
                        "#EXT-X-ENDLIST\n");
    write("song.mp3", "ffconcat version 1.0\nfile tone.wav\n");

    struct Case {
        const char* input;
        bool video;
        bool converts;
    };
    const Case cases[] = {
        {"clip.mp4", true, true},   {"clip.ts", true, true},   {"concat.mp4", true, false},
        {"stream.mkv", true, false}, {"tone.wav", false, true}, {"song.mp3", false, false},
    };
    for (const Case& c : cases) {
        const QUrl output = QUrl::fromLocalFile(dir.path(QString(c.input) + (c.video ? ".out.mp4" : ".out.wav")));
        const ProgramOutcome run = decode(QFile::encodeName(dir.path(c.input)), output, c.video);
        ASSERT_FALSE(run.startError) << c.input;
        EXPECT_EQ(!run.signalled && run.status == 0, c.converts) << c.input << ": " << run.standardError.constData();
    }
}

// A decode reads what the file held when it was checked and writes no more than that length
// allows: a file someone goes on writing to ends where it ended then, and a crafted stream that
// asks for thousands of times its length stops at the bound, with a playable copy.
TEST_F(FfmpegInput, ADecodeIsBoundedByTheCheckedLength) {
    // MP3 frames follow one another with no length up front: what is appended is read on.
    make("tone.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-write_xing", "0"});
    make("more.mp3", {"-f", "lavfi", "-i", "sine=frequency=660:duration=20", "-write_xing", "0", "-id3v2_version", "0"});
    // Eight channels of silence at 384 kHz in blocks of 65,535 samples: a block of 1 MiB of PCM
    // is a few dozen bytes. Only the stream's facts are kept before its blocks, not the room the
    // encoder leaves for tags.
    make("padded.flac", {"-f", "lavfi", "-i", "anullsrc=r=384000:cl=7.1", "-t", "10", "-c:a", "flac", "-frame_size", "65535"});
    const QByteArray padded = readNativeFile(QFile::encodeName(dir.path("padded.flac")));
    qsizetype frames = 4;
    for (bool last = false; !last && frames + 4 <= padded.size();) {
        last = quint8(padded[frames]) & 0x80;
        frames += 4 + ((quint8(padded[frames + 1]) << 16) | (quint8(padded[frames + 2]) << 8) | quint8(padded[frames + 3]));
    }
    ASSERT_TRUE(padded.startsWith("fLaC") && (padded[4] & 0x7f) == 0 && frames < padded.size());
    writeNativeFile(QFile::encodeName(dir.path("bomb.flac")),
                    "fLaC" + QByteArray(1, char(0x80)) + padded.mid(5, 3 + 34) + padded.mid(frames));

    const QByteArray tone = QFile::encodeName(dir.path("tone.mp3"));
    const std::optional<RegularFile> checked = RegularFile::open(tone);
    ASSERT_TRUE(checked);
    const qint64 length = checked->status().st_size;
    const QByteArray appended = readNativeFile(QFile::encodeName(dir.path("more.mp3")));
    {
        const int growing = ::open(tone.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(growing, 0);
        ASSERT_EQ(::write(growing, appended.constData(), size_t(appended.size())), appended.size());
        ::close(growing);
    }
    const QUrl decoded = QUrl::fromLocalFile(dir.path("tone.wav"));
    ProgramCall call{QFile::encodeName(*ffmpeg), AudioPreview::decodingArguments(length, outputLimit(length), decoded)};
    call.passed = checked->descriptor();
    ProgramOutcome run = runProgram(call);
    ASSERT_TRUE(!run.startError && !run.signalled && run.status == 0) << run.standardError.constData();
    // One second of 44.1 kHz mono 16-bit PCM, and its header: not the 21 the file holds now.
    const qint64 oneSecond = 44100 * 2;
    EXPECT_LT(QFileInfo(dir.path("tone.wav")).size(), 2 * oneSecond);
    EXPECT_GT(QFileInfo(dir.path("tone.wav")).size(), oneSecond / 2);

    const QByteArray bomb = QFile::encodeName(dir.path("bomb.flac"));
    const QUrl cut = QUrl::fromLocalFile(dir.path("bomb.wav"));
    run = decode(bomb, cut);
    ASSERT_TRUE(!run.startError && !run.signalled && run.status == 0) << run.standardError.constData();
    const qint64 bound = outputLimit(QFileInfo(dir.path("bomb.flac")).size());
    const qint64 whole = qint64(384000) * 8 * 2 * 10;
    ASSERT_LT(bound, whole / 3) << "the stream is no bomb for this bound";
    const qint64 written = QFileInfo(dir.path("bomb.wav")).size();
    // ffmpeg looks at the size between blocks, each 1 MiB here.
    EXPECT_GE(written, bound - 2 * (qint64(1) << 20));
    EXPECT_LE(written, bound + 2 * (qint64(1) << 20));
}

}  // namespace
