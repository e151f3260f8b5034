#pragma once

#include <QString>

// The desktop's own settings, where a page fits what the program asks of the user.
namespace SystemSettings {

// Opens the desktop's privacy settings (GNOME Settings' Privacy page) when the desktop has
// them; answers whether something was started. Linux has no switch that grants one program
// access to every file, so this is the nearest page there is.
bool openPrivacySettings();
// Why a control that opens them is off: empty while there are privacy settings to open (the
// program is on the PATH now).
QString privacySettingsMissingReason();

}  // namespace SystemSettings
