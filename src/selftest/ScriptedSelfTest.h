#pragma once

#include <QUrl>

#include "phone/PhoneRecords.h"

class AndroidBrowser;
class Explorer;
class QAction;

// What the groups of the scripted self-test share: the fixture folder they build on and the
// windows they drive. The window under test is made once and never shown; every group picks
// it up in the state the group before left it.
struct SelfTestFixture {
    QUrl root;   // "Tarnwell-QA-<UUID>" in the temporary folder, left in place after the run
    QUrl a;      // root/A
    QUrl b;      // root/B
    QUrl hello;  // A/hello.txt
    Explorer* window = nullptr;
    Explorer* secondWindow = nullptr;
    // The phone groups' browser, fed with made-up records instead of a phone, and the storage
    // it shows.
    AndroidBrowser* phone = nullptr;
    PhoneItem phoneStorage{phoneRootId, 65537, QStringLiteral("Internal storage"), true, 0};
};

// root/Mixed: made by the views group, used again by the groups after it.
QUrl mixedFolder(const SelfTestFixture& fixture);

// "--self-test": the pinned-folder store's self-check, then the fixture, the window under test
// and every group of checks in order. One line per check; the exit status of the process.
int runScriptedSelfTest();

// Whether choosing the folder-colour item opens the colour picker, and nothing else: the
// picker is closed unanswered as soon as it is up, so no colour changes.
bool folderColorItemOpensPicker(QAction* item);

// The groups, in the order they run.
void runFirstChecks(SelfTestFixture& fixture);            // media, listing, transfers, history, tabs, panes, pins
void runViewsAndToolsChecks(SelfTestFixture& fixture);    // sorting, columns, zip, tabs, open with, search, media
void runColorsAndTransfersChecks(SelfTestFixture& fixture);  // folder colours, waveform, packages, transfers
void runPhoneBrowserChecks(SelfTestFixture& fixture);        // phone menus and the delete button
void runPhoneSearchAndViewChecks(SelfTestFixture& fixture);  // phone search, addresses, pins, sorting, views
