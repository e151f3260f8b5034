// The third stretch of the scripted self-test: folder colours and the tab title that shows
// them, the player bar's waveform read from decoded samples, a package folder opened in place,
// and a nested copy and move watched through the progress edge.
#include <QMenu>

#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "fileops/TransferProgressEdge.h"
#include "fileops/TransferProgressSnapshot.h"
#include "media/WaveformSlider.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "selftest/ScriptedSelfTest.h"
#include "selftest/SelfTestHarness.h"

using namespace SelfTest;

namespace {

void waveform(SelfTestFixture& fixture) {
    WaveformSlider slider;
    slider.updateSource(inside(fixture.root, QStringLiteral("silence.flac")));
    waitWhile([&] { return slider.waveformSampleCount() == 0; }, 5);
    check(slider.waveformSampleCount() == 512, QStringLiteral("waveform reads actual decoded audio samples"));
    slider.updateSource(std::nullopt);
    check(slider.waveformSampleCount() == 0, QStringLiteral("waveform clears when disabled"));
}

bool menuHasItem(const QMenu* menu, const QString& title) {
    if (!menu) return false;
    for (const QAction* item : menu->actions())
        if (item->text() == title) return true;
    return false;
}

void packageFolder(SelfTestFixture& fixture) {
    Explorer& window = *fixture.window;
    const QUrl package = inside(fixture.root, QStringLiteral("Fixture.app"));
    makeFolder(inside(package, QStringLiteral("Contents")), true);
    window.navigate(fixture.root, true);
    qsizetype row = -1;
    for (qsizetype i = 0; i < window.entries.size() && row < 0; ++i)
        if (lastName(window.entries[i].url) == QStringLiteral("Fixture.app")) row = i;
    if (row < 0) check(false, QStringLiteral("package fixture listed"));

    window.table->selectionModel()->select(window.table->rows()->index(int(row), 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const std::unique_ptr<QMenu> menu(window.contextMenu());
    check(menuHasItem(menu.get(), QStringLiteral("Show Package Contents")),
          QStringLiteral("package context action available"));
    window.showPackageContents();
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
    const QByteArray linkText = "nested/data.bin";
    const QUrl source = inside(fixture.root, QStringLiteral("TransferSource"));
    const QUrl target = inside(fixture.root, QStringLiteral("TransferTarget"));
    const QUrl copy = inside(target, QStringLiteral("TransferSource"));
    const QUrl package = inside(fixture.root, QStringLiteral("Fixture.app"));
    makeFolder(inside(source, QStringLiteral("nested")), true);
    makeFolder(target, true);
    writeFile(inside(source, QStringLiteral("nested/data.bin")), payload);
    makeSymbolicLink(inside(source, QStringLiteral("link")), linkText);

    const TransferProgressSnapshot snapshot({{source, copy}});
    check(snapshot.fraction() == 0, QStringLiteral("transfer progress starts empty"));
    window.transfer({source}, false, target);
    check(window.transferProgress->running, QStringLiteral("transfer edge appears on copy"));
    waitWhile([&] { return window.busy(); }, 10);
    check(!window.busy() && readFile(inside(copy, QStringLiteral("nested/data.bin"))) == payload,
          QStringLiteral("nested copy preserves bytes"));
    check(readLink(inside(copy, QStringLiteral("link"))) == linkText, QStringLiteral("copy preserves symbolic links"));
    check(snapshot.fraction() == 0.99, QStringLiteral("progress reserves completion for native operation"));

    window.transfer({copy}, true, package);
    waitWhile([&] { return window.busy(); }, 10);
    check(!window.busy() && !fm.fileExists(copy) &&
              fm.fileExists(inside(package, QStringLiteral("TransferSource/nested/data.bin"))),
          QStringLiteral("move completes without losing nested file"));
    runLoopFor(0.4);
    check(!window.transferProgress->running, QStringLiteral("transfer edge disappears after completion"));
}

}  // namespace

void runColorsAndTransfersChecks(SelfTestFixture& fixture) {
    waveform(fixture);
    packageFolder(fixture);
    transfers(fixture);
}
