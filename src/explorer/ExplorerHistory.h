#pragma once

#include <QString>
#include <QUrl>

#include <functional>

#include "explorer/TabState.h"

// What a step through a tab's history should do, decided before anything moves.
struct HistoryStep {
    enum Kind { Nothing, Unavailable, Go } kind = Nothing;
    QUrl url;  // the entry to show (Go) or the vanished folder (Unavailable)
};

// The step to history entry `index` of `tab`: nothing for a position outside the history, or for a
// phone entry while the phone browser refuses moves (the tab would otherwise point at an entry it
// does not show); "unavailable" for a local folder that is gone or no longer a folder.
HistoryStep planHistoryStep(const TabState& tab, int index, bool phoneRefusesMove,
                            const std::function<bool(const QUrl& folder)>& isFolder);
