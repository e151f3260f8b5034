// The one error alert of the file commands, and pointing at an item of the listing.
#include "explorer/Explorer.h"

#include <QFileInfo>

#include "chrome/AuxiliaryAlert.h"
#include "explorer/FileTable.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

// Drawn in the window's own look, as every alert the window raises, not in the frame the
// window manager puts around a message box.
void Explorer::showError(const QString& title, const QString& message) {
    showAuxiliaryAlert(this, title, message, {QStringLiteral("OK")});
}

void Explorer::selectURL(const QUrl& url) {
    if (!url.isLocalFile() || !table->rows() || !table->selectionModel()) return;
    const QByteArray wanted = standardizedNativePath(nativePath(url));
    // The item itself first: a link listed before it that points to it is not the item asked for.
    qsizetype found = -1;
    for (qsizetype i = 0; i < entries.size() && found < 0; ++i)
        if (entries[i].url.isLocalFile() && standardizedNativePath(nativePath(entries[i].url)) == wanted) found = i;
    if (found < 0) {
        const QByteArray resolved = locationIdentity(wanted);
        for (qsizetype i = 0; i < entries.size() && found < 0; ++i)
            if (entries[i].url.isLocalFile() && locationIdentity(entries[i].url) == resolved) found = i;
    }
    if (found < 0 || found >= table->rows()->rowCount()) return;
    const QModelIndex index = table->rows()->index(int(found), 0);
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(index);
}
