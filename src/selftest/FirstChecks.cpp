// The first groups of the scripted self-test: inline video and pixel dimensions, listing with
// hidden items and the search filter, copies and moves with their undo, history, tabs (also
// Ctrl+T from a non-Latin layout), command enabling, the panes and rows, pins shared between
// two windows, and a new folder named in place.
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QSizeF>

#include "chrome/SmoothScrolling.h"
#include "explorer/Explorer.h"
#include "media/MediaDimensions.h"
#include "media/VideoPreview.h"
#include "navpane/PinnedStore.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "selftest/ScriptedSelfTest.h"
#include "selftest/SelfTestHarness.h"

using namespace SelfTest;

namespace {

bool exists(const QUrl& url) { return fm.fileExists(url); }

// Folders are compared by this and not by URL, because the same folder can be reached under
// differently written paths.
QByteArray identity(const QUrl& url) { return locationIdentity(url); }

void videoTimeline(SelfTestFixture& fixture) {
    // Without a video named in the environment the group is skipped and records neither a pass nor
    // a failure.
    if (!qEnvironmentVariableIsSet("TARNWELL_VIDEO_TEST")) return;
    const QUrl video = urlFromNativePath(qgetenv("TARNWELL_VIDEO_TEST"));
    VideoPreview& player = VideoPreview::shared();
    player.toggle(video, fixture.window, QRect(0, 0, 240, 160));
    // Written as "not greater than zero" so that a duration that is not a number also keeps it
    // waiting.
    waitWhile([&] { return !(player.duration() > 0); }, patience, 0.05);
    // The video has to be longer than a second, because the seek below goes to 1.0.
    check(player.duration() > 1.0, QStringLiteral("video timeline loads duration"));
    // The preview plays once it is opened, so this first toggle pauses it and the second one,
    // after the seek, resumes it.
    player.togglePlayback();
    player.seek(1.0);
    // Once the seek has landed, a paused player stays there.
    waitWhile([&] { return std::abs(player.elapsed() - 1.0) >= 0.3; }, patience);
    // Shows that the player is really paused: had it gone on playing, this second would bring it
    // to about 2.0, which is 1.0 away from the goal and well beyond the 0.3 allowed.
    runLoopFor(1.0);
    check(std::abs(player.elapsed() - 1.0) < 0.3, QStringLiteral("video timeline seeks while paused"));
    player.togglePlayback();
    check(player.playing(), QStringLiteral("video resumes after seek"));
    // The player is shared by the program, so it is closed before the other groups run.
    player.stop();
    check(!player.url(), QStringLiteral("video timeline closes with preview"));
}

void pixelDimensions(SelfTestFixture& fixture) {
    check(MediaDimensions::format(QSizeF(1920, 1080)) == QStringLiteral("1920 × 1080"),
          QStringLiteral("dimensions format pixels"));
    // A single side of zero is enough to give no text at all, not "0 × 1080".
    check(!MediaDimensions::format(QSizeF(0, 1080)), QStringLiteral("invalid dimensions omitted"));
    check(!MediaDimensions::read(fixture.hello), QStringLiteral("non-media has no dimensions"));
    // The checks above need no media files. Those below do, and are skipped when no folder with
    // them is named.
    if (!qEnvironmentVariableIsSet("TARNWELL_DIMENSIONS_FIXTURES")) return;
    const QUrl folder = urlFromNativePath(qgetenv("TARNWELL_DIMENSIONS_FIXTURES"));
    const auto read = [&](const char* name) { return MediaDimensions::read(inside(folder, QString::fromLatin1(name))); };
    check(read("image.png") == QStringLiteral("320 × 180"), QStringLiteral("image metadata dimensions"));
    check(read("video.mp4") == QStringLiteral("320 × 180"), QStringLiteral("video metadata dimensions"));
    // For a rotated video the sides are expected as the viewer sees them, so the width is the
    // smaller number.
    check(read("portrait.mp4") == QStringLiteral("180 × 320"), QStringLiteral("rotated video dimensions"));
}

void listing(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    // The counts depend on the folder as the fixture made it: two visible items and one hidden, so
    // this has to run before anything is added there.
    check(window.entries.size() == 2, QStringLiteral("hidden files excluded; Arabic names loaded"));
    window.toggleHidden();
    check(window.entries.size() == 3, QStringLiteral("hidden toggle"));
    // The hidden item is taken out again, so that the search below narrows two items down to one.
    window.toggleHidden();
    window.search->setText(QStringLiteral("hello"));
    // Called directly, so that the filter has been applied by the time the entries are counted.
    window.searchChanged();
    check(window.entries.size() == 1, QStringLiteral("search filter"));
    // The empty text lifts the filter; otherwise the later groups would work on a narrowed
    // listing.
    window.search->setText(QString());
    window.searchChanged();
}

void copyMoveAndUndo(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QUrl copied = inside(fixture.b, QStringLiteral("hello.txt"));
    // The name a second copy of the same file has to get: the addition goes before the extension,
    // so the item keeps its type.
    const QUrl secondCopy = inside(fixture.b, QStringLiteral("hello - Copy.txt"));
    const QUrl notes = inside(fixture.a, QStringLiteral("ملاحظات.txt"));
    const QUrl movedNotes = inside(fixture.b, QStringLiteral("ملاحظات.txt"));

    // The transfers below name no target folder, so the items go to the folder the window shows.
    window.navigate(fixture.b, true);
    window.transfer({fixture.hello}, false);
    waitTransfer();
    check(readFile(copied) == QByteArrayLiteral("test payload"), QStringLiteral("copy content verified"));
    // The same file once more, while "hello.txt" is already there. It has to get a name of its own
    // and leave the first copy alone.
    window.transfer({fixture.hello}, false);
    waitTransfer();
    check(exists(secondCopy), QStringLiteral("collision preserves existing original"));
    // Takes back only the latest transfer. The first copy stays in the folder, and commandEnabling
    // selects it later.
    window.undoAction();
    waitWhile([&] { return window.busy(); }, patience);
    check(!exists(secondCopy), QStringLiteral("copy undo uses Trash"));
    // The second argument makes this a move: the item must be gone from the old folder as well as
    // present in the new one.
    window.transfer({notes}, true);
    waitTransfer();
    check(!exists(notes) && exists(movedNotes), QStringLiteral("move verified"));
    // Puts the notes back into the first folder, so both folders are ready for the groups that
    // follow.
    window.undoAction();
    waitWhile([&] { return window.busy(); }, patience);
    check(exists(notes), QStringLiteral("move undo restored original"));
}

void history(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    // Relies on copyMoveAndUndo having gone from the first folder to the second. Going forward
    // again leaves the window in the second folder, where commandEnabling expects it.
    window.back();
    check(identity(window.current()) == identity(fixture.a), QStringLiteral("back navigation"));
    window.forward();
    check(identity(window.current()) == identity(fixture.b), QStringLiteral("forward navigation"));
}

void tabs(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    window.newTab();
    check(window.tabs.size() == 2, QStringLiteral("new tab"));
    // No tab is named, so the current one closes and the count returns to one, which the keyboard
    // check below starts from.
    window.closeTab(std::nullopt);
    check(window.tabs.size() == 1, QStringLiteral("close tab"));
    // Control with the T key of an Arabic layout, which types "ف": the key is known by its place
    // on the keyboard (the X key code of T), not by the character.
    constexpr quint32 xkbKeyCodeOfT = 28;
    const QString feh = QStringLiteral("ف");
    // The key and the text are both the Arabic letter, whose code point is 0x0641; the scan code
    // is the only part that points to T. A handler that compared characters would not recognise
    // the shortcut.
    QKeyEvent press(QEvent::KeyPress, Qt::Key(0x0641), Qt::ControlModifier, xkbKeyCodeOfT, 0, 0, feh);
    // The event is handed straight to the window's handler, so the result depends neither on focus
    // nor on the event queue. Being used is not enough: the tab count has to go from one to two.
    const bool used = window.handle(&press);
    check(used && window.tabs.size() == 2, QStringLiteral("Ctrl+T works with Arabic input characters"));
    window.closeTab(std::nullopt);
}

bool buttonEnabled(const Explorer& window, const QString& key, bool enabled) {
    // value() gives null for a key that has no button. The answer is then false whichever state
    // was asked for, so a missing button cannot pass as a disabled one.
    const FlatButton* button = window.actionButtons.value(key);
    return button && button->isEnabled() == enabled;
}

void commandEnabling(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    window.selectURL(inside(fixture.b, QStringLiteral("hello.txt")));
    check(buttonEnabled(window, QStringLiteral("rename"), true), QStringLiteral("rename enabled for one item"));
    // The item selected in the first tab must not carry over: the new tab has no selection, and
    // rename has to be disabled with it.
    window.newTab();
    check(window.selected().isEmpty() && buttonEnabled(window, QStringLiteral("rename"), false),
          QStringLiteral("new tab clears stale selection and action state"));
    window.closeTab(std::nullopt);
}

void panesAndRows(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    window.toggleDetails();
    // The window is never shown, so "shown" is the pane's own flag, not its visibility on screen.
    check(window.detailsVisible && window.detailsScroll && !window.detailsScroll->isHidden(),
          QStringLiteral("Details button opens pane"));
    // Closes the pane again, so the details pane ends the group as it began.
    window.toggleDetails();
    window.toggleCompact();
    check(window.compact, QStringLiteral("compact view enabled"));
    window.standardRows();
    check(!window.compact, QStringLiteral("standard rows restored"));
}

void pinsAcrossWindows(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    // The first folder is opened because pinning acts on the folder the window shows.
    window.navigate(fixture.a, true);
    window.pinAction();
    // Made only after the pin, so it has to find the pin in what is stored. The fixture keeps the
    // window, which therefore outlives this group.
    fixture.secondWindow = new Explorer(std::nullopt);
    check(fixture.secondWindow->pins->contains(fixture.a), QStringLiteral("pinned folder restored in new window"));
    // The other direction: both windows are already open, and the first has to know of the change
    // by the time unpin returns, as no event loop runs in between.
    fixture.secondWindow->pins->unpin(fixture.a);
    check(!window.pins->contains(fixture.a), QStringLiteral("unpin synchronized between windows"));
}

void newFolderAndInlineRename(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    window.navigate(fixture.b, true);
    // The folder is made on disk at once under its default name, and the editor opens on it.
    // Renaming is a second step, which is why an empty name can leave a folder behind.
    window.newFolder();
    check(exists(inside(fixture.b, QStringLiteral("New Folder"))) && window.renameEditor,
          QStringLiteral("new folder created with inline editor"));
    // Gives the directory watcher time to report the new folder. A refresh of the listing at this
    // point must not take away the editor the user is typing in.
    runLoopFor(0.2);
    check(bool(window.renameEditor), QStringLiteral("directory watcher preserves inline rename"));
    // A failed check above may leave no editor, so it is tested again before it is used.
    if (window.renameEditor) {
        window.renameEditor->setText(QString());
        window.finishInlineRename(true);
    }
    check(exists(inside(fixture.b, QStringLiteral("New Folder"))), QStringLiteral("empty name keeps default folder"));
    window.newFolder();
    // "New Folder" is still there from the first round, so the next free name is "New Folder (2)".
    // The optional URL is tested before it is read.
    check(window.renameURL && lastName(*window.renameURL) == QStringLiteral("New Folder (2)"),
          QStringLiteral("new folder collision uses numbered default"));
    if (window.renameEditor) {
        // This time a real name is committed, so "New Folder (2)" becomes "Renamed inline" while
        // the first folder keeps its name.
        window.renameEditor->setText(QStringLiteral("Renamed inline"));
        window.finishInlineRename(true);
    }
    check(exists(inside(fixture.b, QStringLiteral("Renamed inline"))), QStringLiteral("inline new folder rename committed"));
}

}  // namespace

// The order matters, because the groups share one window and its folders. The listing is counted
// before files are copied, the history and the selection need the copies and the navigation made
// before them, and each group closes the tabs it opened.
void runFirstChecks(SelfTestFixture& fixture) {
    videoTimeline(fixture);
    pixelDimensions(fixture);
    listing(fixture);
    copyMoveAndUndo(fixture);
    history(fixture);
    tabs(fixture);
    commandEnabling(fixture);
    panesAndRows(fixture);
    pinsAcrossWindows(fixture);
    newFolderAndInlineRename(fixture);
}
