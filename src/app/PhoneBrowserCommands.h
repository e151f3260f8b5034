#pragma once

class AndroidBrowser;

// What the keyboard layer hands to the phone browser of a phone tab.
enum class PhoneBrowserCommand {
    copyFiles,
    pasteFiles,
    selectAllItems,
    createFolder,
    cutFiles,
    renameSelection,
    deleteSelection,
    showProperties,
    updatePhonePreview,
};

void sendToPhoneBrowser(AndroidBrowser& browser, PhoneBrowserCommand command);
