#include <QApplication>

#include <cstdio>

#include "app/AppDelegate.h"
#include "app/EntryModes.h"
#include "platform/Dispatch.h"

// The process-wide globals the windows use (the file manager `fm` and the palette) are
// constants made before main runs, so they exist before the first window.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwell"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWELL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("local.merrit.tarnwell"));
    AppDelegate delegate;
    delegate.install();

    const QStringList arguments = QCoreApplication::arguments();
    switch (entryMode(arguments)) {
    case EntryMode::phoneParityTest:
        std::printf("FAIL: the phone round-trip self-test (--phone-parity-test) is not built yet\n");
        return 1;
    case EntryMode::selfTest:
        std::printf("FAIL: the scripted self-test (--self-test) is not built yet\n");
        return 1;
    case EntryMode::normal:
        break;
    }

    const QList<QUrl> requested = requestedItems(arguments);
    if (!requested.isEmpty()) delegate.receiveExternalURLs(requested);
    Dispatch::onMain([&delegate] { delegate.applicationDidFinishLaunching(); });
    app.exec();
    return 0;
}
