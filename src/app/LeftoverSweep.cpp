/*
 * Clears leftovers on a pool thread, then moves to the main thread only if there is something to
 * tell the user. Deletions and moves are reported separately, so one sweep can raise two alerts.
 */
#include "app/LeftoverSweep.h"

#include <QApplication>
#include <QStringList>

#include "app/AppDelegate.h"
#include "chrome/AuxiliaryAlert.h"
#include "explorer/Explorer.h"
#include "fileops/FailureLines.h"
#include "platform/CopyWorkItems.h"
#include "platform/Dispatch.h"
#include "platform/PrivateFolders.h"

void sweepLeftovers() {
    Dispatch::onPool([] {
        PrivateFolders::removeAbandoned();
        const WorkSweep::Told told = CopyWorkItems::removeLeftovers();
        if (told.isEmpty()) return;
        // Widgets may only be used on the main thread. `told` is captured by value because the
        // pool function can return before this runs.
        Dispatch::onMain([told] {
            QWidget* over = QApplication::activeWindow();
            // With no active window, the last main window in the list carries the alerts; without
            // one, `over` stays null.
            if (!over && AppDelegate::shared() && !AppDelegate::shared()->windows.isEmpty())
                over = AppDelegate::shared()->windows.last();
            if (!told.deletions.isEmpty())
                showAuxiliaryAlert(over, QStringLiteral("Some items of an interrupted deletion were not deleted"),
                                   errorLines(told.deletions), {QStringLiteral("OK")});
            if (!told.moves.isEmpty())
                showAuxiliaryAlert(over, QStringLiteral("Some items of an interrupted move were not moved"), errorLines(told.moves),
                                   {QStringLiteral("OK")});
        });
    });
}
