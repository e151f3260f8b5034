#include "selftest/ScriptedSelfTest.h"

#include <QFile>

#include <cstdio>
#include <QUuid>

#include "explorer/Explorer.h"
#include "phone/AndroidBrowser.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "selftest/PinnedStoreSelfTest.h"
#include "selftest/SelfTestHarness.h"

using namespace SelfTest;

namespace {

// The fixture of the first groups: two folders, a plain file, one with an Arabic name and a
// hidden one.
SelfTestFixture makeFixture() {
    SelfTestFixture fixture;
    const QByteArray name = "Tarnwell-QA-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    fixture.root = urlFromNativePath(QFile::encodeName(fm.temporaryDirectory()) + '/' + name);
    fixture.a = inside(fixture.root, QStringLiteral("A"));
    fixture.b = inside(fixture.root, QStringLiteral("B"));
    fixture.hello = inside(fixture.a, QStringLiteral("hello.txt"));
    makeFolder(fixture.root, true);
    makeFolder(fixture.a, false);
    makeFolder(fixture.b, false);
    writeFile(fixture.hello, QByteArrayLiteral("test payload"));
    writeFile(inside(fixture.a, QStringLiteral("ملاحظات.txt")), QByteArrayLiteral("Arabic"));
    writeFile(inside(fixture.a, QStringLiteral(".hidden")), {});
    return fixture;
}

}  // namespace

QUrl mixedFolder(const SelfTestFixture& fixture) { return inside(fixture.root, QStringLiteral("Mixed")); }

int runScriptedSelfTest() {
    // Nobody answers a dialog during the run: alerts are recorded instead of waiting for a click.
    Dialogs::startScript();
    if (const std::optional<Error> failed = runPinnedStoreTests())
        stopRun(QStringLiteral("pinned folder store self-test"), describe(*failed));

    SelfTestFixture fixture = makeFixture();
    // Never shown: the window works off screen with all its views.
    fixture.window = new Explorer(std::nullopt);
    setWindowUnderTest(fixture.window);
    fixture.window->navigate(fixture.a, true);

    runFirstChecks(fixture);
    runViewsAndToolsChecks(fixture);
    runColorsAndTransfersChecks(fixture);
    runPhoneBrowserChecks(fixture);
    runPhoneSearchAndViewChecks(fixture);

    const QByteArray last = "ALL TESTS PASSED \xE2\x80\x94 " + nativePath(fixture.root) + '\n';
    std::fwrite(last.constData(), 1, std::size_t(last.size()), stdout);
    std::fflush(stdout);
    delete fixture.phone;
    delete fixture.secondWindow;
    delete fixture.window;
    return 0;
}
