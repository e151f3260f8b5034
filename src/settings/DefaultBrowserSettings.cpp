#include "settings/DefaultBrowserSettings.h"

DefaultBrowserSettings& DefaultBrowserSettings::shared() {
    static DefaultBrowserSettings instance;
    return instance;
}

// The settings window does not exist yet, so there is nothing to bring forward.
void DefaultBrowserSettings::presentSettingsWindow() {}
