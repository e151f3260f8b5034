#include <QApplication>
#include <QDBusConnection>
#include <QFontMetrics>
#include <QScreen>

#include <optional>

#include "app/AppDelegate.h"
#include "app/BandIcon.h"
#include "app/EntryModes.h"
#include "app/FileManagerService.h"
#include "app/InstanceChannel.h"
#include "app/LeftoverSweep.h"
#include "chrome/Palette.h"
#include "chrome/PopupLook.h"
#include "explorer/Explorer.h"
#include "explorer/FolderListing.h"
#include "explorer/SortOrder.h"
#include "media/PlayerEnvironment.h"
#include "phone/PhoneParity.h"
#include "platform/CopyWorkItems.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/DragFolders.h"
#include "platform/FileSystem.h"
#include "platform/FirstFrame.h"
#include "platform/NativePath.h"
#include "selftest/ScriptedSelfTest.h"

namespace {

// The folder the first window will most likely show: the first item named (its folder when it
// is a file), else the folder opened last, else home.
QUrl openingFolder(const QList<QUrl>& requested) {
    if (!requested.isEmpty()) {
        const QUrl first = requested.first();
        return fm.isDirectory(first) ? first : first.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
    }
    if (const std::optional<QString> last = Defaults::standard().stringValue(QStringLiteral("lastFolder")))
        return urlFromNativePath(last->toUtf8());
    return fm.homeDirectoryForCurrentUser();
}

}  // namespace

// The process-wide file manager `fm` and the palette are constants made before main runs; the
// drawn folder glyph needs the application object and is made right after it, before any window.
int main(int argc, char** argv) {
    // Before any thread: the player's libraries read their settings from the environment.
    preparePlayerEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwell"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWELL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("local.merrit.tarnwell"));
    folderIcon();
    applyDarkLook(app);
    AppDelegate delegate;
    delegate.install();

    const QStringList arguments = QCoreApplication::arguments();
    switch (entryMode(arguments)) {
    case EntryMode::phoneParityTest:
        return runPhoneParityIntegration() ? 0 : 1;
    case EntryMode::selfTest:
        // The event loop never starts: the delegate's launch work (menu bar, first window,
        // updates) stays undone, and the self-test lets queued work run in its own waits.
        return runScriptedSelfTest();
    case EntryMode::normal:
        break;
    }
    // What the first window does not show waits until it is on screen.
    FirstFrame::hold();

    // The items named on the command line, from their bytes: a name that is not UTF-8 survives
    // only there, not in the decoded argument list.
    QList<QByteArray> rawArguments;
    for (int i = 0; i < argc; ++i) rawArguments.append(QByteArray(argv[i]));
    const QList<QUrl> requested = requestedItems(rawArguments);

    // One instance per user and display: a later start hands its items to the running one.
    std::optional<InstanceChannel> channel;
    InstanceServer server;
    if (const std::optional<QByteArray> folder = instanceFolder()) {
        channel.emplace(*folder);
        if (!channel->isPrimary()) {
            InstanceMessage::Request request;
            for (const QUrl& url : requested)
                if (url.isLocalFile()) request.urls.append(url);
            request.kind = request.urls.isEmpty() ? InstanceMessage::Request::Kind::reopen
                                                  : InstanceMessage::Request::Kind::open;
            if (channel->forward(request)) return 0;
            // The running one did not answer: this start carries on by itself.
        } else {
            server.onRequest = [&delegate](const InstanceMessage::Request& request) {
                if (request.kind == InstanceMessage::Request::Kind::open) delegate.receiveExternalURLs(request.urls);
                else if (delegate.didFinishLaunching) delegate.applicationShouldHandleReopen();
            };
            server.listen(channel->socketPath());
        }
    }
    // This start shows a window. Work that window would otherwise do one step after another runs
    // beside its construction: joining the session bus (the event loop's accessibility bridge
    // waits for it as the loop starts), reading the font configuration and matching the
    // interface's font with its fallbacks, loading the collation rules of the user's language, and
    // drawing the program's icon for the menu band.
    Dispatch::onPool([] { QDBusConnection::sessionBus(); });
    Dispatch::onPool([font = QApplication::font()] {
        const QFontMetrics metrics(font);
        (void)metrics.maxWidth();
        (void)metrics.horizontalAdvance(QStringLiteral("Tarnwell"));
    });
    Dispatch::onPool([] { (void)compareNames(QStringLiteral("a2"), QStringLiteral("a10")); });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) BandIcon::prepare(screen->devicePixelRatio());
    // The opening folder is listed on the pool meanwhile, kinds named and all: the first window
    // takes that listing.
    prepareListing([requested] { return openingFolder(requested); });
    // What runs that were killed or crashed left behind is cleared once the window is up, so the
    // sweep does not compete with it, and what it keeps is told over that window.
    FirstFrame::after(sweepLeftovers);
    FileManagerService fileManager(&delegate);
    // Other programs' "show in folder" can wait for the window: joining the session bus costs
    // the start a connection and a round trip.
    FirstFrame::after([&fileManager] { fileManager.registerOn(QDBusConnection::sessionBus()); });
    // Copies that drags handed to other programs stay a day for their receivers (DragFolders.h).
    FirstFrame::after([] { Dispatch::onPool([] { DragFolders::removeExpired(); }); });

    if (!requested.isEmpty()) delegate.receiveExternalURLs(requested);
    delegate.applicationDidFinishLaunching();
    // The first window is built and shown before the loop starts: the loop's first act is to
    // join the accessibility bus, and the window need not wait behind that.
    QCoreApplication::sendPostedEvents();
    app.exec();
    Explorer::finishRememberingLastFolder();
    CopyWorkItems::forgetFolders();
    return 0;
}
