// Window operations whose subsystems are not built yet. Each moves to its own feature file
// when its subsystem lands.
#include "explorer/Explorer.h"

#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QAction>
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

void Explorer::watchAndroid() {}
void Explorer::sendToAndroid() {}
void Explorer::saveFromAndroid() {}
void Explorer::updatePhoneChrome() {}

// --- Used by search, history, menus, details pane and the window delegate
void Explorer::reloadTable() {
    if (table->rows()) table->reset();
}

// --- The phone browser's hand-over points: no tab has a phone browser yet.
AndroidBrowser* Explorer::activePhone() const { return nullptr; }
bool Explorer::phoneRefusesMove() const { return false; }
std::optional<QString> Explorer::phoneAddressText() const { return std::nullopt; }
bool Explorer::phoneResolveAddress(const QString&) { return false; }
bool Explorer::phonePathClicked(int) { return false; }
bool Explorer::phoneApplySearch() { return false; }
bool Explorer::phoneBack() { return false; }
bool Explorer::phoneToggleDetails() { return false; }
bool Explorer::phoneSetRowHeight(int) { return false; }

// Called by the listing, navigation and the file table; each belongs to its own subsystem.
void Explorer::openAndroid() {}

