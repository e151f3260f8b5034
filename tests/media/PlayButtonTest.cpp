/*
 * Checks what a play button shows and which player its click reaches, using the shared audio and
 * video players on engines that play no sound or picture. Each test puts a player into a state
 * with toggle, stop or a click, then reads the button's symbol and label or the player's URL and
 * playlist. The players are shared objects, so the steps within a test build on each other, and
 * the fixture gives them new engines before each test and stops them after it.
 */
#include "MediaTestSupport.h"

#include <QWidget>

#include "media/AudioPlayButton.h"

using PlayButtonTest = MediaTest;

TEST_F(PlayButtonTest, ShowsPauseOnlyWhileItsItemPlays) {
    const QUrl a = file("a.mp3"), b = file("b.mp3");
    // Playback starts before the buttons exist, so they must read the player's present state
    // rather than wait for a change.
    AudioPreview::shared().toggle(a, std::nullopt);
    AudioPlayButton playing(a), other(b);
    EXPECT_EQ(playing.symbolName(), "pause.circle.fill");
    EXPECT_EQ(playing.labelText(), "Pause a.mp3");
    EXPECT_EQ(playing.accessibleName(), "Pause a.mp3");
    EXPECT_EQ(other.labelText(), "Play b.mp3");

    AudioPreview::shared().toggle(a, std::nullopt);
    EXPECT_EQ(playing.symbolName(), "play.circle.fill") << "paused: same file, but not playing";

    // A fetched copy plays for an item: the button follows the copy, named after the item.
    AudioPlayButton phone(QUrl("android://phone/65537/9/Ring.mp3"));
    // The player is given b, never the android URL, so only this field can link the button to what
    // plays.
    phone.resolvedURL = b;
    AudioPreview::shared().toggle(b, std::nullopt);
    EXPECT_EQ(phone.symbolName(), "pause.circle.fill");
    EXPECT_EQ(phone.labelText(), "Pause Ring.mp3");

    AudioPreview::shared().stop();
    for (const AudioPlayButton* button : {&playing, &other, &phone})
        EXPECT_EQ(button->labelText(), "Play " + button->audioURL.fileName());
}

TEST_F(PlayButtonTest, VideoButtonsFollowTheVideoPlayer) {
    QWidget host;
    const QUrl clip = file("clip.mp4");
    AudioPlayButton button(clip, &host);
    button.videoAction = [&] { VideoPreview::shared().toggle(clip, &host, QRect(0, 0, 18, 18)); };
    EXPECT_EQ(button.labelText(), "Preview video clip.mp4");
    button.click();
    button.update();
    EXPECT_EQ(button.labelText(), "Stop video clip.mp4");
    EXPECT_EQ(button.symbolName(), "pause.circle.fill");
    EXPECT_EQ(AudioPreview::shared().url(), std::nullopt);
}

TEST_F(PlayButtonTest, AClickRunsTheMediaActionFirstThenTheVideoActionThenTheAudioPlayer) {
    const QUrl song = file("song.mp3"), clip = file("clip.mp4");
    int mediaRuns = 0, videoRuns = 0;

    AudioPlayButton bareVideo(clip);
    bareVideo.click();
    EXPECT_EQ(AudioPreview::shared().url(), std::nullopt) << "a video without its action does nothing";
    EXPECT_EQ(VideoPreview::shared().url(), std::nullopt);

    // The audio player could take this song, so its empty URL below shows that the media action
    // ended the click.
    AudioPlayButton fetched(song);
    fetched.mediaAction = [&] { ++mediaRuns; };
    fetched.videoAction = [&] { ++videoRuns; };
    fetched.click();
    EXPECT_EQ(mediaRuns, 1);
    EXPECT_EQ(videoRuns, 0);
    EXPECT_EQ(AudioPreview::shared().url(), std::nullopt);

    // With a provider the list is read at the click; without one the player's list stays.
    QList<QUrl> listing{song, file("next.mp3")};
    AudioPlayButton withList(song);
    withList.playlist = [&] { return listing; };
    // Added after the provider is set but before the click: a list read early would hold 2
    // entries, not 3.
    listing.append(file("late.mp3"));
    withList.click();
    EXPECT_EQ(AudioPreview::shared().playlist().size(), 3);
    // Relies on the click before it, which left the 3 entries in the player.
    AudioPlayButton withoutList(file("next.mp3"));
    withoutList.click();
    EXPECT_EQ(AudioPreview::shared().url(), file("next.mp3"));
    EXPECT_EQ(AudioPreview::shared().playlist().size(), 3);
}

TEST_F(PlayButtonTest, SymbolSizeRedrawsOnlyWhenItChanges) {
    AudioPlayButton button(file("a.mp3"));
    EXPECT_EQ(button.size(), QSize(26, 26));
    EXPECT_EQ(button.symbolSize(), 22);
    // Near the top edge the 22-pixel circle leaves the background; a 30-pixel one covers it.
    const auto topTouched = [&] {
        // Row 1 at mid-width is where a circle reaches highest, and the corner gives the
        // background colour. Centred in 26 pixels, a 22-pixel circle starts at row (26 - 22) / 2 =
        // 2, just below the sampled one.
        const QImage picture = button.grab().toImage();
        return picture.pixel(picture.width() / 2, 1) != picture.pixel(0, 0);
    };
    EXPECT_FALSE(topTouched());
    button.setSymbolSize(30);
    EXPECT_EQ(button.symbolSize(), 30);
    EXPECT_TRUE(topTouched());
}
