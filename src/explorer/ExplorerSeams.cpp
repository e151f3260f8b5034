// Window operations whose subsystems are not built yet. Each moves to its own feature file
// when its subsystem lands.
#include "explorer/Explorer.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QMenu>

#include "chrome/SmoothScrolling.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QApplication>
#include <QKeyEvent>

#include "app/AppDelegate.h"
#include "explorer/FileTable.h"
#include "explorer/PathBar.h"
#include "fileops/TransferProgressEdge.h"
#include "navpane/PlacesTable.h"
#include "platform/Dialogs.h"

void Explorer::showCustomization() {}
void Explorer::showStorageOverview() {}

// --- Used by search, history, menus, details pane and the window delegate
void Explorer::reloadTable() {
    if (table->rows()) table->reset();
}
void Explorer::hidePreviewPane() {}

// Called by the listing, navigation and the file table; each belongs to its own subsystem.
// Only the folder road of opening for now: a single folder that is not a package is entered.
QMenu* Explorer::contextMenu() { return nullptr; }

// --- Reached from the keyboard; each beeps until its feature lands.
void Explorer::permanentlyDeleteAction() { Dialogs::beep(); }
void Explorer::quickLook() { Dialogs::beep(); }
bool Explorer::quickLookVisible() const { return false; }
void Explorer::dismissQuickLook() {}
