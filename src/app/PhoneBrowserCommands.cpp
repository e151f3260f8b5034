/*
 * Turns a command value into the matching call on the phone browser, so a caller needs only the
 * enum and a reference to the browser.
 */
#include "app/PhoneBrowserCommands.h"

#include "phone/AndroidBrowser.h"

void sendToPhoneBrowser(AndroidBrowser& browser, PhoneBrowserCommand command) {
    // There is no default case, so compilers that warn about unhandled enumerators can point out a
    // command added without its call.
    switch (command) {
    case PhoneBrowserCommand::copyFiles: browser.copyFiles(); break;
    case PhoneBrowserCommand::pasteFiles: browser.pasteFiles(); break;
    case PhoneBrowserCommand::selectAllItems: browser.selectAllItems(); break;
    case PhoneBrowserCommand::createFolder: browser.createFolder(); break;
    case PhoneBrowserCommand::cutFiles: browser.cutFiles(); break;
    case PhoneBrowserCommand::renameSelection: browser.renameSelection(); break;
    case PhoneBrowserCommand::deleteSelection: browser.deleteSelection(); break;
    case PhoneBrowserCommand::showProperties: browser.showProperties(); break;
    case PhoneBrowserCommand::updatePhonePreview: browser.updatePhonePreview(); break;
    }
}
