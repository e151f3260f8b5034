#pragma once

#include <QString>
#include <QUrl>

// The display name of a location: tab and window titles, the details pane, search messages.
QString folderName(const QUrl& url);
