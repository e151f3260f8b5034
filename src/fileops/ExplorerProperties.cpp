// The Properties command.
#include "explorer/Explorer.h"

QList<QUrl> Explorer::propertiesTargets() const {
    const QList<Entry> chosen = commandSelection();
    if (chosen.isEmpty()) return {current()};
    QList<QUrl> urls;
    urls.reserve(chosen.size());
    for (const Entry& entry : chosen) urls.append(entry.url);
    return urls;
}

void Explorer::propertiesAction() {
    // A phone tab's browser shows its own summary of its selection; it has none until the
    // phone browser exists.
    if (current().scheme() == QLatin1String("android")) return;
    const QList<QUrl> urls = propertiesTargets();
    // The Properties window of these items opens here once the properties panel exists; each
    // command will open a window of its own, kept in `propertiesWindows` until it closes.
    (void)urls;
}
