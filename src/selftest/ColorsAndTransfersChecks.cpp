// The third stretch of the scripted self-test: folder colours and the tab title that shows
// them, the player bar's waveform read from decoded samples, a package folder opened in place,
// and a nested copy and move watched through the progress edge.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include "chrome/Palette.h"
#include "chrome/TabView.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/TransferProgressEdge.h"
#include "fileops/TransferProgressSnapshot.h"
#include "media/WaveformSlider.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "selftest/ScriptedSelfTest.h"
#include "selftest/SelfTestHarness.h"
#include "settings/FolderColorPicker.h"
#include "settings/FolderColors.h"

using namespace SelfTest;

namespace {

// Both colours are written in the form that normalize answers, with a hash sign and capital
// digits, because the checks compare the texts exactly.
const QString firstColour = QStringLiteral("#AA8CE8");
const QString secondColour = QStringLiteral("#EF6B73");

void folderColours(SelfTestFixture& fixture) {
    FolderColors& colours = FolderColors::shared();
    const QUrl mixed = mixedFolder(fixture);
    // The input lacks the hash sign and mixes the case of its letters, so both have to be
    // corrected to give "#AA8CE8". The next two inputs must be refused: one has letters that are
    // no hexadecimal digits, the other has five digits where six are needed.
    bool valid = FolderColors::normalize(QStringLiteral("aA8ce8")) == firstColour;
    valid = valid && !FolderColors::normalize(QStringLiteral("#XYZ123"));
    valid = valid && !FolderColors::normalize(QStringLiteral("#12345"));
    check(valid, QStringLiteral("custom Hex validates and normalizes"));
    colours.set(firstColour, {mixed});
    check(colours.hex(mixed) == firstColour, QStringLiteral("folder color persists by folder identity"));
    // With no sizes at all, value(0) gives an invalid size whose width is -1, so an empty icon
    // fails the check and does not read past the list.
    check(colours.icon(mixed).availableSizes().value(0).width() == 20,
          QStringLiteral("colored folder icon available to list and pins"));
    // The colour store is shared by the whole program, so the colour is taken off again, which
    // also tests the removal.
    colours.set(std::nullopt, {mixed});
    check(!colours.hex(mixed), QStringLiteral("default folder color restores"));
}

// The glyph as the tab strip draws it, at its own size; a null image for no glyph.
QImage glyphImage(const QIcon& icon) { return icon.isNull() ? QImage() : icon.pixmap(QSize(20, 18)).toImage(); }

void colourCommandAndTabTitle(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QUrl mixed = mixedFolder(fixture);
    QMenu parent;
    QAction* item = window.folderColorMenu({mixed}, &parent);
    // The tests run from left to right: the item is triggered only once it is known to exist and
    // to have no submenu.
    check(item && !item->menu() && folderColorItemOpensPicker(item),
          QStringLiteral("folder color opens a single direct picker"));

    // The colour is set before the window navigates, so the tab has to pick up a colour that is
    // already stored.
    FolderColors::shared().set(secondColour, {mixed});
    window.navigate(mixed, true);
    QImage title;
    if (window.active >= 0 && window.active < window.tabs.size())
        if (const ExplorerTabView* view = window.tabViews.value(window.tabs[window.active].id))
            title = glyphImage(view->titleButton->icon());
    // A missing glyph fails too: a tab that shows no glyph has not taken the colour either.
    check(!title.isNull() && title != glyphImage(folderIcon()),
          QStringLiteral("existing tab refreshes its folder color after navigation"));
    // Leaves the shared store without a colour for this folder, as folderColours does.
    FolderColors::shared().set(std::nullopt, {mixed});
}

void waveform(SelfTestFixture& fixture) {
    WaveformSlider slider;
    slider.updateSource(inside(fixture.root, QStringLiteral("silence.flac")));
    // The samples are not there as soon as the source is set, so the event loop has to run until
    // the first ones arrive. The exact count is checked afterwards.
    waitWhile([&] { return slider.waveformSampleCount() == 0; }, patience);
    check(slider.waveformSampleCount() == 512, QStringLiteral("waveform reads actual decoded audio samples"));
    slider.updateSource(std::nullopt);
    // Nothing is waited for here: removing the source has to clear the samples before updateSource
    // returns.
    check(slider.waveformSampleCount() == 0, QStringLiteral("waveform clears when disabled"));
}

void packageFolder(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QUrl package = inside(fixture.root, QStringLiteral("Fixture.app"));
    // The inner folder gives the package something to list. Its name is what later proves that the
    // package was opened and not merely selected.
    makeFolder(inside(package, QStringLiteral("Contents")), true);
    window.navigate(fixture.root, true);
    qsizetype row = -1;
    for (qsizetype i = 0; i < window.entries.size() && row < 0; ++i)
        if (lastName(window.entries[i].url) == QStringLiteral("Fixture.app")) row = i;
    if (row < 0) check(false, QStringLiteral("package fixture listed"));

    // Whole rows are selected and any earlier selection is dropped, so the menu and the command
    // below act on the package alone.
    window.table->selectionModel()->select(window.table->rows()->index(int(row), 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The menu is owned here and goes when the function ends.
    const std::unique_ptr<QMenu> menu(window.contextMenu());
    check(menuItem(menu.get(), QStringLiteral("Show Package Contents")),
          QStringLiteral("package context action available"));
    window.showPackageContents();
    // Two things must hold: the tab stands in the package, and its listing shows the inner folder.
    // Once the place is right the flag starts again at false, and only an entry named "Contents"
    // sets it. Identities are compared because one folder can have differently written URLs.
    bool opened = locationIdentity(window.current()) == locationIdentity(package);
    if (opened) {
        opened = false;
        for (const Entry& entry : window.entries) opened = opened || lastName(entry.url) == QStringLiteral("Contents");
    }
    check(opened, QStringLiteral("package opens inside current tab"));
}

void transfers(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QByteArray payload(2 * 1024 * 1024, 'I');
    // The link text is relative to the folder that holds the link, so it leads to the right file
    // in the source and in the copy alike.
    const QByteArray linkText = "nested/data.bin";
    const QUrl source = inside(fixture.root, QStringLiteral("TransferSource"));
    const QUrl target = inside(fixture.root, QStringLiteral("TransferTarget"));
    const QUrl copy = inside(target, QStringLiteral("TransferSource"));
    const QUrl package = inside(fixture.root, QStringLiteral("Fixture.app"));
    makeFolder(inside(source, QStringLiteral("nested")), true);
    makeFolder(target, true);
    writeFile(inside(source, QStringLiteral("nested/data.bin")), payload);
    makeSymbolicLink(inside(source, QStringLiteral("link")), linkText);

    // Made before the copy exists, and asked again after it. The object is the same both times, so
    // the change from 0 to 0.99 comes from what has been written to the destination meanwhile.
    const TransferProgressSnapshot snapshot({{source, copy}});
    check(snapshot.fraction() == 0, QStringLiteral("transfer progress starts empty"));
    window.transfer({source}, false, target);
    // Checked before the event loop runs again, so the edge has to be running by the time transfer
    // returns.
    check(window.transferProgress->running, QStringLiteral("transfer edge appears on copy"));
    waitWhile([&] { return window.busy(); }, patience);
    check(!window.busy() && readFile(inside(copy, QStringLiteral("nested/data.bin"))) == payload,
          QStringLiteral("nested copy preserves bytes"));
    // The text stored in the link is compared, not the file it leads to. A copy that followed the
    // link or rewrote it as an absolute path would fail.
    check(readLink(inside(copy, QStringLiteral("link"))) == linkText, QStringLiteral("copy preserves symbolic links"));
    // All bytes have arrived, yet the fraction has to stop at exactly 0.99 and not reach 1.
    check(snapshot.fraction() == 0.99, QStringLiteral("progress reserves completion for native operation"));

    // The copy is moved, not the source, into the package folder that packageFolder made. The
    // nested file is looked for at its new place, because a move that lost the contents would
    // still have emptied the old one.
    window.transfer({copy}, true, package);
    waitWhile([&] { return window.busy(); }, patience);
    check(!window.busy() && !fm.fileExists(copy) &&
              fm.fileExists(inside(package, QStringLiteral("TransferSource/nested/data.bin"))),
          QStringLiteral("move completes without losing nested file"));
    // The edge may outlast the work itself, so the end of `busy` is not enough and it is waited
    // for separately.
    waitWhile([&] { return bool(window.transferProgress->running); }, patience);
    check(!window.transferProgress->running, QStringLiteral("transfer edge disappears after completion"));
}

}  // namespace

bool folderColorItemOpensPicker(QAction* item) {
    // Triggering a disabled action does nothing, so it is refused before the timer is set up.
    if (!item || !item->isEnabled()) return false;
    // The picker runs modally inside the trigger: the timer fires in its loop. An item that
    // opens nothing returns at once, and the timer is stopped before it could fire.
    bool opened = false;
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&opened] {
        // The picker is not handed back by the action, so it is searched for among the top-level
        // windows. A hidden one left from earlier does not count.
        for (QWidget* shown : QApplication::topLevelWidgets()) {
            auto* picker = qobject_cast<FolderColorPicker*>(shown);
            if (!picker || !picker->isVisible()) continue;
            opened = true;
            // Ends the picker's modal loop without choosing a colour. Until then trigger() does
            // not return and the self-test would hang.
            picker->reject();
        }
    });
    // Must be started before the trigger, which blocks while the picker is open.
    answer.start(0);
    item->trigger();
    answer.stop();
    return opened;
}

// The package check has to come before the transfers, which move a folder into the package it
// makes. Both colour groups clear the colour they set, so their order does not matter to each
// other.
void runColorsAndTransfersChecks(SelfTestFixture& fixture) {
    folderColours(fixture);
    waveform(fixture);
    colourCommandAndTabTitle(fixture);
    packageFolder(fixture);
    transfers(fixture);
}
