#pragma once

#include <optional>

// The desktop's "reduce motion" accessibility setting: while it is on, nothing glides, fades
// or slides. Read from the desktop (GNOME's "enable-animations") the first time it is asked
// for, and false where the desktop says nothing. An override, set by tests or a settings
// window, wins over the desktop until it is cleared.
bool reduceMotion();
void setReduceMotion(std::optional<bool> on);
