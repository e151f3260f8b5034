#pragma once

// The desktop's own settings, where a page fits what the program asks of the user.
namespace SystemSettings {

// Opens the desktop's privacy settings (GNOME Settings' Privacy page) when the desktop has
// them; answers whether something was started. Linux has no switch that grants one program
// access to every file, so this is the nearest page there is.
bool openPrivacySettings();
// Whether there are privacy settings to open (the program is on the PATH now).
bool privacySettingsAvailable();
// What a control that opens them says while there are none.
inline constexpr const char* privacySettingsMissing = "No settings application with privacy settings is installed.";

}  // namespace SystemSettings
