// ffmpeg reads the one file it is given: a playlist dressed up as a video or a song would lead it
// to the local files it names, so such a file fails to convert while real media still converts.
#include "MediaTestSupport.h"

#include "common/NativeFiles.h"
#include "platform/ChildProcess.h"

namespace {

TEST(FfmpegInput, APlaylistInDisguiseIsNotFollowed) {
    const std::optional<QString> ffmpeg = realFfmpeg();
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    TestDir dir;
    const auto make = [&](const QString& name, const QStringList& arguments) {
        ASSERT_TRUE(makeMedia(*ffmpeg, arguments + QStringList{dir.path(name)})) << name.toStdString();
    };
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
        const QUrl input = QUrl::fromLocalFile(dir.path(c.input));
        const QUrl output = QUrl::fromLocalFile(dir.path(QString(c.input) + (c.video ? ".out.mp4" : ".out.wav")));
        const ProgramOutcome run = runProgram({QFile::encodeName(*ffmpeg),
                                               c.video ? VideoPreview::conversionArguments(input, output)
                                                       : AudioPreview::decodingArguments(input, output)});
        ASSERT_FALSE(run.startError) << c.input;
        EXPECT_EQ(!run.signalled && run.status == 0, c.converts) << c.input << ": " << run.standardError.constData();
    }
}

}  // namespace
