#include "explorer/PathBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include "chrome/ControlBuilders.h"
#include "explorer/FolderName.h"
#include "platform/NativePath.h"

QList<PathBarItem> pathBarItems(const QUrl& url) {
    QList<PathBarItem> items;
    if (!url.isLocalFile()) return items;
    const QUrl root = urlFromNativePath("/");
    items.append({folderName(root), root, {}});
    QByteArray path;
    for (const QByteArray& part : nativePath(url).split('/')) {
        if (part.isEmpty()) continue;
        path += '/' + part;
        items.append({displayText(part), urlFromNativePath(path), {}});
    }
    return items;
}

PathBar::PathBar(QWidget* parent) : QWidget(parent) {
    row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addStretch(1);
    setMinimumWidth(40);
}

void PathBar::setURL(const QUrl& url) {
    location = url;
    shown = pathBarItems(url);
    rebuild();
}

void PathBar::setItems(const QList<PathBarItem>& items) {
    shown = items;
    rebuild();
}

void PathBar::clickItem(int index) {
    if (index < 0 || index >= shown.size()) return;
    clicked_ = index;
    Q_EMIT clicked();
}

void PathBar::rebuild() {
    // A click on a component can lead here (navigation redraws the bar), so the old buttons go
    // once the click has finished with them.
    for (QWidget* part : parts) {
        row->removeWidget(part);
        part->hide();
        part->deleteLater();
    }
    parts.clear();
    for (int i = 0; i < shown.size(); ++i) {
        if (i > 0) {
            auto* separator = new QLabel(QStringLiteral("›"), this);
            separator->setContentsMargins(2, 0, 2, 0);
            parts.append(separator);
            row->insertWidget(row->count() - 1, separator);
        }
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        // Plain text: a phone folder's name is shown as given, never as markup.
        setPlainToolTip(button, shown[i].url.isLocalFile() ? displayText(nativePath(shown[i].url)) : shown[i].title);
        if (shown[i].icon.isNull()) {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        } else {
            button->setIcon(shown[i].icon);
            button->setIconSize(QSize(18, 16));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // Names are shown as they are: a "&" in a folder name is no mnemonic.
        button->setText(QString(shown[i].title).replace('&', QStringLiteral("&&")));
        connect(button, &QToolButton::clicked, this, [this, i] { clickItem(i); });
        parts.append(button);
        row->insertWidget(row->count() - 1, button);
    }
}

EditablePathBox::EditablePathBox(QWidget* parent) : QWidget(parent) {}

void EditablePathBox::mousePressEvent(QMouseEvent* event) {
    if (onEdit) onEdit();
    event->accept();
}
