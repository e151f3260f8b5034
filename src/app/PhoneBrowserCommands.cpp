#include "app/PhoneBrowserCommands.h"

#include "platform/Dialogs.h"

// The phone browser is not built yet, so no tab has one and nothing reaches here; should one
// appear before its commands are connected, the key is refused audibly rather than lost.
void sendToPhoneBrowser(AndroidBrowser&, PhoneBrowserCommand) { Dialogs::beep(); }
