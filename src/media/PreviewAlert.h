#pragma once

#include <QString>

// The one alert of a media preview that cannot be shown: its fixed title and the reason. It is
// raised after the preview has stopped, so every control already shows the file as not playing.
void showPreviewAlert(const QString& title, const QString& reason);
