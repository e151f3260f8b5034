// The phone file commands the browser's views and the window already reach: opening files,
// the context menu and clipboard, rename, new folder and delete, sending and copying to the
// computer, media copies, cut, move and drops. Each does nothing until its command is built.
#include "phone/AndroidBrowser.h"

QMenu* AndroidBrowser::contextMenu() { return nullptr; }
void AndroidBrowser::openSelection() {}
void AndroidBrowser::selectAllItems() {}
void AndroidBrowser::copyPaths() {}
void AndroidBrowser::showProperties() {}
void AndroidBrowser::copyFiles() {}
void AndroidBrowser::pasteFiles() {}
void AndroidBrowser::renameSelection() {}
void AndroidBrowser::createFolder() {}
void AndroidBrowser::deleteSelection() {}
void AndroidBrowser::sendFiles() {}
void AndroidBrowser::saveFiles() {}
void AndroidBrowser::cutFiles() {}
void AndroidBrowser::openPhoneFile(const PhoneItem&) {}
// No copy is made yet, so the completion never runs: callers keep what they show.
void AndroidBrowser::prepareMedia(const Entry&, std::function<void(std::optional<QUrl>)>) {}
Qt::DropAction AndroidBrowser::dropOperation(QDropEvent*) { return Qt::IgnoreAction; }
bool AndroidBrowser::performPhoneDrop(QDropEvent*) { return false; }
std::optional<PhoneDragPromise> AndroidBrowser::pasteboardWriterForRow(int) { return std::nullopt; }
Qt::DropAction AndroidBrowser::validateTableDrop(QDropEvent*, int) { return Qt::IgnoreAction; }
bool AndroidBrowser::acceptTableDrop(QDropEvent*, int) { return false; }
