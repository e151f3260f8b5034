#include "navpane/PinnedStore.h"

#include "platform/Defaults.h"

PinnedStore::PinnedStore(Defaults& defaults) : defaults(defaults) { reload(); }

void PinnedStore::reload() {
    pinned.clear();
    for (const QString& text : defaults.stringList("pinnedFolders.v1").value_or(QStringList()))
        pinned.append(QUrl(text));
}
