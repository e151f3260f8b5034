#pragma once

// The integration that makes Tarnwell the desktop's folder browser. Until that feature lands
// only the part the application shell asks about exists: whether a change is under way, and
// bringing its settings window forward.
class DefaultBrowserSettings {
public:
    static DefaultBrowserSettings& shared();

    // True from the start of a change of the default folder browser until it completes.
    bool isChanging = false;

    void presentSettingsWindow();
};
