// The second stretch of the scripted self-test: sorting with and without grouping, the details
// columns, zip archives and the compress command, many tabs in a window of fixed width, the
// "Open with" menu, the recursive search and its cancellation, audio and video recognition, the
// view-size slider, audio decoded for inline playback, the icon grid's columns and the
// conversion of a video without sound.
#include <QAction>
#include <QFile>
#include <QLayout>
#include <QMenu>
#include <QSlider>

#include <memory>

#include "chrome/TabView.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/Explorer.h"
#include "explorer/ExplorerSearch.h"
#include "fileops/ExplorerCompression.h"
#include "media/AudioPreview.h"
#include "media/MediaDecoder.h"
#include "media/VideoPreview.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/RegularFile.h"
#include "selftest/ScriptedSelfTest.h"
#include "selftest/SelfTestHarness.h"
#include "views/ExplorerColumns.h"
#include "views/IconLayout.h"

using namespace SelfTest;

namespace {

// Keeps the row order, so comparing the result with a list checks both the order and that no other
// rows exist.
QStringList entryNames(const Explorer& window) {
    QStringList names;
    for (const Entry& entry : window.entries) names.append(lastName(entry.url));
    return names;
}

// Makes root/Mixed, which must not exist yet, with the files and folders the later steps rely on.
// The names alternate between file and folder, so a sort by name alone and a grouped sort cannot
// give the same order. The window is left grouped and descending.
void sorting(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QUrl mixed = mixedFolder(fixture);
    makeFolder(mixed, false);
    makeFolder(inside(mixed, QStringLiteral("B folder")), false);
    makeFolder(inside(mixed, QStringLiteral("D folder")), false);
    writeFile(inside(mixed, QStringLiteral("A.txt")), {});
    writeFile(inside(mixed, QStringLiteral("C.txt")), {});

    window.groupByType = false;
    window.sortKey = QStringLiteral("name");
    window.ascending = true;
    // The rows are checked straight after this call with no wait, so the listing has to be
    // complete when it returns.
    window.navigate(mixed, true);
    check(entryNames(window) == QStringList({"A.txt", "B folder", "C.txt", "D folder"}),
          QStringLiteral("ungrouped sort mixes files and folders"));
    window.ascending = false;
    // Assigning the fields reorders nothing; the rows change only with this call.
    window.sortEntries();
    check(entryNames(window) == QStringList({"D folder", "C.txt", "B folder", "A.txt"}),
          QStringLiteral("descending mixed sort"));
    window.groupByType = true;
    window.sortEntries();
    const QList<Entry>& rows = window.entries;
    // The size is tested first so that the indexes below are valid. Rows 0 and 1 must share a
    // kind, rows 2 and 3 another; which kind comes first is left open.
    check(rows.size() == 4 && rows[0].kind == rows[1].kind && rows[2].kind == rows[3].kind && rows[0].kind != rows[2].kind,
          QStringLiteral("optional type grouping keeps matching types adjacent"));
}

void columns() {
    bool added = false;
    for (const ExplorerColumn& column : explorerColumns()) added = added || column.key == QStringLiteral("added");
    check(!added, QStringLiteral("Date added removed from columns"));
}

// Gives an empty name when there is no archive, so a comparison fails instead of reading a missing
// value.
QString archiveName(const ExplorerCompression::Outcome& outcome) {
    return outcome.archive ? lastName(*outcome.archive) : QString();
}

// Tests the archive function directly first, then the window's command with its undo. It has to
// run while "B folder" is still empty, since the search step later puts files in it.
void compression(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QUrl mixed = mixedFolder(fixture);
    const QList<QUrl> items = {inside(mixed, QStringLiteral("A.txt")), inside(mixed, QStringLiteral("B folder"))};
    const ExplorerCompression::Outcome first = ExplorerCompression::createArchive(items);
    if (first.error) stopRun(QStringLiteral("creating an archive"), first.error->message);
    // The same items again: "Archive.zip" is now taken, so this archive has to get the name
    // "Archive (2).zip" in the same folder.
    const ExplorerCompression::Outcome second = ExplorerCompression::createArchive(items);
    if (second.error) stopRun(QStringLiteral("creating an archive"), second.error->message);
    check(archiveName(first) == QStringLiteral("Archive.zip") && archiveName(second) == QStringLiteral("Archive (2).zip"),
          QStringLiteral("compression avoids overwriting existing archives"));

    const QByteArray archive = nativePath(*first.archive);
    // With -t, unzip reads each entry and compares its checksum without writing files, and exits
    // with 0 when all is well.
    const int tested = runChild("/usr/bin/unzip", {"-t", archive}, true);
    check(tested == 0, QStringLiteral("ZIP integrity verified"));
    const QUrl extracted = inside(fixture.root, QStringLiteral("Extracted"));
    // The status is not looked at here because the check on the extracted items covers a failure.
    // -q keeps the list of files out of the check lines.
    runChild("/usr/bin/unzip", {"-q", archive, "-d", nativePath(extracted)}, true);
    check(fm.fileExists(inside(extracted, QStringLiteral("A.txt"))) &&
              fm.fileExists(inside(extracted, QStringLiteral("B folder"))),
          QStringLiteral("archive includes selected file and empty folder"));

    window.navigate(mixed, true);
    window.selectURL(items[0]);
    // The command works on the window's selection, so the folder is opened and the file selected
    // first. A single item gives the archive its own name, "A.txt.zip", unlike the two items
    // above.
    window.compressAction();
    waitTransfer();
    const QUrl single = inside(mixed, QStringLiteral("A.txt.zip"));
    check(fm.fileExists(single), QStringLiteral("Compress action creates selected file archive"));
    // Checked without a wait, so the archive must be gone when this returns. The source is checked
    // too, as undo may remove only what the command made.
    window.undoAction();
    check(!fm.fileExists(single) && fm.fileExists(items[0]), QStringLiteral("compression undo preserves source"));
}

// Applies a pending layout at once. Without it the widths read next could be old ones, because
// layout requests are otherwise handled by the event loop.
void layOut(Explorer& window) {
    if (QLayout* layout = window.layout()) layout->activate();
}

int firstTabWidth(const Explorer& window) {
    const QList<ExplorerTabView*> views = window.orderedTabViews();
    return views.isEmpty() ? 0 : views.first()->width();
}

// Adds 40 tabs to a window of fixed size, makes the window narrower, then closes tabs until one is
// left. At each stage the frame width must follow the requested size and not the number of tabs.
void tabOverflow(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    window.resize(900, 600);
    layOut(window);
    const int startWidth = window.frameGeometry().width();
    int tabWidth = firstTabWidth(window);
    for (int i = 0; i < 40; ++i) {
        window.newTab();
        layOut(window);
        check(std::abs(window.frameGeometry().width() - startWidth) < 1, QStringLiteral("adding tab keeps window width fixed"));
        const int width = firstTabWidth(window);
        // Compared with the previous round and not with the first, so the width may never grow by
        // more than a pixel of rounding. An equal width passes, since tabs stop shrinking once the
        // strip scrolls.
        check(width <= tabWidth + 1, QStringLiteral("tabs shrink until overflow"));
        tabWidth = width;
    }
    check(window.tabScroll->width() < window.tabDocumentWidth, QStringLiteral("many tabs scroll within viewport"));
    window.resize(750, 600);
    // Lays out the strip for the new size before the width is read.
    window.layoutTabs(false, {});
    check(std::abs(window.frameGeometry().width() - 750) < 1, QStringLiteral("many tabs permit window resizing smaller"));
    while (window.tabs.size() >= 2) window.closeTab(std::nullopt);
    check(std::abs(window.frameGeometry().width() - 750) < 1, QStringLiteral("closing tabs does not expand window"));
}

// The menu item is made and looked at, never shown or used.
struct OpenWithItem {
    // Must stay declared before `item`: members are initialised in this order, and the initialiser
    // of `item` already hands out this menu's address.
    QMenu parent;
    QAction* item;
    OpenWithItem(Explorer& window, const QList<Entry>& entries) : item(window.openWithMenu(entries, &parent)) {
        // The applications are looked up in the background; until then the menu says so.
        waitWhile([this] {
            // Read anew on each pass, because the placeholder gives way to other actions when the
            // lookup ends. An empty or missing submenu ends the wait at once.
            const QList<QAction*> all = choices();
            return !all.isEmpty() && all.first()->text() == QStringLiteral("Looking for applications\u2026");
        }, patience);
    }
    // An item without a submenu gives an empty list, so the callers need no null tests of their
    // own.
    QList<QAction*> choices() const { return item && item->menu() ? item->menu()->actions() : QList<QAction*>(); }
    bool offersDefault() const {
        for (const QAction* choice : choices())
            if (choice->text().contains(QStringLiteral("(Default)"))) return true;
        return false;
    }
};

void openWith(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QUrl mixed = mixedFolder(fixture);
    const Entry a(inside(mixed, QStringLiteral("A.txt")));
    const Entry c(inside(mixed, QStringLiteral("C.txt")));
    // The constructor returns only when the lookup has finished or `patience` has run out, so the
    // choices can be read right away.
    const OpenWithItem single(window, {a});
    const QList<QAction*> choices = single.choices();
    check(!choices.isEmpty() && choices.last()->text() == QStringLiteral("Other…"),
          QStringLiteral("Open with offers custom application"));
    check(single.offersDefault(), QStringLiteral("Open with includes system default application"));
    const OpenWithItem nothing(window, {});
    // A folder counts like an empty selection here: the item must exist but be disabled.
    const OpenWithItem folder(window, {Entry(mixed)});
    check(nothing.item && !nothing.item->isEnabled() && folder.item && !folder.item->isEnabled(),
          QStringLiteral("Open with disabled without a file selection"));
    // The temporary lives until the end of the whole expression, so its menu is still there while
    // the choices are read.
    check(OpenWithItem(window, {a, c}).offersDefault(), QStringLiteral("multiple selected files share compatible apps"));
}

void recursiveSearch(SelfTestFixture& fixture) {
    const QUrl mixed = mixedFolder(fixture);
    // The new folder lies inside one that already exists, so creation with intermediates is
    // needed.
    makeFolder(inside(mixed, QStringLiteral("B folder/deep")), true);
    writeFile(inside(mixed, QStringLiteral("B folder/deep/unique-search-target.txt")), QByteArrayLiteral("search fixture"));

    ExplorerSearch search;
    // The callback shares ownership of the result, so an answer after this function has returned
    // still has somewhere to go. The optional tells "no answer yet" from "an answer without rows".
    auto found = std::make_shared<std::optional<QList<Entry>>>();
    // The term lacks the ".txt" ending and the file lies two folders below the start, so a hit
    // proves both partial matching and descent.
    search.start(QStringLiteral("unique-search-target"), mixed, false, false,
                 [found](const QList<Entry>& rows, const QString&) { *found = rows; });
    waitWhile([&] { return !*found; }, patience);
    check(*found && !(*found)->isEmpty() && lastName((*found)->first().url) == QStringLiteral("unique-search-target.txt"),
          QStringLiteral("recursive search finds nested files"));

    auto replaced = std::make_shared<bool>(false);
    search.start(QStringLiteral("unique"), mixed, false, false, [replaced](const QList<Entry>&, const QString&) {
        *replaced = true;
    });
    // Cancelled before the event loop runs again, so an answer could reach the callback only
    // during the wait below.
    search.cancel();
    // That something does not happen can only be shown by giving it time: a late answer would
    // arrive within these 0.4 seconds.
    runLoopFor(0.4);
    check(!*replaced, QStringLiteral("cancelled search cannot replace current folder"));
}

// Nothing here creates files at these paths, so `supports` has to judge them by name.
QUrl probe(const QString& path) { return QUrl::fromLocalFile(path); }

void audioTypesAndViews(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    check(AudioPreview::supports(probe("/tmp/audio.mp3")) && AudioPreview::supports(probe("/tmp/audio.wav")) &&
              !AudioPreview::supports(probe("/tmp/image.png")),
          QStringLiteral("audio play controls limited to audio types"));
    // The slider limits the value to its range, so the next line passes on what it accepted and
    // not the 9 itself.
    window.viewSizeSlider->setValue(9);
    window.changeViewSize(window.viewSizeSlider->value());
    check(window.viewMode == 1 && window.extraLargeIconSize == 320, QStringLiteral("view slider reaches 320 point icons"));
    // The opposite direction: choosing a mode must move the slider. The window stays in this mode
    // for the groups that follow.
    window.setViewMode(6, true);
    check(window.viewSizeSlider->value() == 0, QStringLiteral("View menu and slider remain synchronized"));
}

// Empty when no ffmpeg is found, which each caller has to test before running it.
QByteArray ffmpegProgram() {
    const std::optional<QString> path = MediaDecoder::executable();
    return path ? QFile::encodeName(*path) : QByteArray();
}

void audioFormats(SelfTestFixture& fixture) {
    for (const char* extension : {"ogg", "opus", "wma", "flac", "aiff", "aac", "caf", "m4a"})
        check(AudioPreview::supports(probe(QStringLiteral("/tmp/audio.") + extension)),
              QStringLiteral("recognizes audio format ") + extension);
    const QByteArray ffmpeg = ffmpegProgram();
    // Without ffmpeg the playback part is left out and the run goes on, while the video conversion
    // step ends the run in the same case.
    if (ffmpeg.isEmpty()) return;
    AudioPreview& player = AudioPreview::shared();
    for (const char* extension : {"ogg", "wma", "flac", "aiff"}) {
        const QUrl silence = inside(fixture.root, QStringLiteral("silence.") + extension);
        // Writes two seconds of generated silence; ffmpeg picks the container from the file's
        // extension. "-strict -2" permits experimental encoders, and -y overwrites without a
        // question that nobody would answer.
        const int made = runChild(ffmpeg,
                                  {"-v", "error", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "2", "-strict",
                                   "-2", "-y", nativePath(silence)},
                                  false);
        check(made == 0, QStringLiteral("creates %1 audio fixture").arg(extension));
        player.toggle(silence, std::nullopt);
        // The duration is 0 until the file is decoded. If that never happens, the wait runs out
        // and the check below fails.
        waitWhile([&] { return player.duration() == 0; }, patience);
        // The fixture lasts 2 seconds; asking for more than 1 leaves room for formats that do not
        // store the exact length.
        check(player.duration() > 1, QStringLiteral("decodes %1 for inline playback").arg(extension));
        // All rounds share one player, so each ends its playback before the next file is toggled.
        player.stop();
    }
}

void iconGrid() {
    // Three cells of 344 with two gaps of 4 would need 1040, yet three columns are expected in
    // 1000: the cells shrink to (1000 - 8) / 3, about 330.67. The next check adds cells and gaps
    // back up to 1000, within 0.01 for rounding.
    const GridColumns wide = explorerGridColumns(1000, 344, 4, true);
    check(wide.count == 3, QStringLiteral("icon grid uses space for a third large icon"));
    check(std::abs(wide.count * wide.width + (wide.count - 1) * 4 - 1000) < 0.01,
          QStringLiteral("grid distributes leftover width evenly"));
    // When even one cell of 344 does not fit, the single column takes the pane's width of 170.
    const GridColumns narrow = explorerGridColumns(170, 344, 4, true);
    check(narrow.count == 1 && narrow.width == 170, QStringLiteral("grid stays within narrow panes"));
}

void videoTypes() {
    for (const char* extension : {"mp4", "mov", "mkv", "avi", "webm", "wmv", "mts"})
        check(VideoPreview::supports(probe(QStringLiteral("/tmp/clip.") + extension)),
              QStringLiteral("video preview recognizes ") + extension);
    check(!VideoPreview::supports(probe("/tmp/file.txt")), QStringLiteral("video preview excludes text files"));
}

void silentVideoConversion(SelfTestFixture& fixture) {
    const QByteArray ffmpeg = ffmpegProgram();
    if (ffmpeg.isEmpty())
        stopRun(QStringLiteral("converting a video without sound"), QStringLiteral("ffmpeg was not found"));
    const QUrl sample = inside(fixture.root, QStringLiteral("sample.mkv"));
    const QUrl preview = inside(fixture.root, QStringLiteral("preview.mp4"));
    // Makes one second of a test picture, 10 frames, as FFV1 in Matroska. No sound source is
    // given, so the conversion has to cope with a missing audio track.
    const int made = runChild(ffmpeg,
                              {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=10", "-t", "1", "-c:v",
                               "ffv1", "-y", nativePath(sample)},
                              false);
    // Must stay open until the child ends: the converter reads the sample through this descriptor,
    // and the size and output limit come from the same open file.
    const std::optional<RegularFile> input = RegularFile::open(sample);
    // A sample that could not be opened counts as a failed conversion, so the check below fails.
    const int converted =
        input ? runChild(ffmpeg,
                         VideoPreview::conversionArguments(input->status().st_size,
                                                           outputLimit(heldBytes(input->status())), preview),
                         false, input->descriptor())
              : -1;
    check(made == 0 && converted == 0 && fm.fileExists(preview),
          QStringLiteral("MKV video converts to native preview without audio track"));
}

}  // namespace

// The order matters. Sorting makes the Mixed folder that compression, "Open with" and the search
// use, and compression needs "B folder" empty, before the search fills it.
void runViewsAndToolsChecks(SelfTestFixture& fixture) {
    sorting(fixture);
    columns();
    compression(fixture);
    tabOverflow(fixture);
    openWith(fixture);
    recursiveSearch(fixture);
    audioTypesAndViews(fixture);
    audioFormats(fixture);
    iconGrid();
    videoTypes();
    silentVideoConversion(fixture);
}
