#include "explorer/PathBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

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

int firstShownPathComponent(const QList<int>& widths, int separator, int fold, int available) {
    const int count = int(widths.size());
    if (count < 2) return 0;
    int total = 0;
    for (int i = 0; i < count; ++i) total += widths[i] + (i > 0 ? separator : 0);
    if (total <= available) return 0;
    // The "…" and the last folder always show; earlier folders join them, nearest first, while
    // they fit whole. At least the root stays folded: everything did not fit.
    int used = fold + separator + widths.last();
    int first = count - 1;
    while (first > 1 && used + widths[first - 1] + separator <= available) {
        used += widths[first - 1] + separator;
        --first;
    }
    return first;
}

namespace {

// Names are shown as they are: a "&" in a folder name is no mnemonic.
QString buttonText(const QString& title) { return QString(title).replace('&', QStringLiteral("&&")); }

QLabel* makeSeparator(QWidget* parent) {
    auto* separator = new QLabel(QStringLiteral("›"), parent);
    separator->setContentsMargins(2, 0, 2, 0);
    return separator;
}

}  // namespace

PathBar::PathBar(QWidget* parent) : QWidget(parent) {
    row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    fold = new QToolButton(this);
    fold->setAutoRaise(true);
    fold->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fold->setText(QStringLiteral("…"));
    fold->setAccessibleName(QStringLiteral("Earlier folders"));
    fold->setPopupMode(QToolButton::InstantPopup);
    // No menu arrow: the "…" reads as one more component.
    fold->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* folders = new QMenu(fold);
    // Filled as it opens: an entry may lead to a navigation that rebuilds the bar, and the menu
    // must not be emptied while its entry is still being triggered.
    connect(folders, &QMenu::aboutToShow, this, [this, folders] {
        folders->clear();
        for (int i = 0; i < folded && i < segments.size(); ++i) {
            QAction* entry = folders->addAction(segments[i]->icon(), buttonText(shown[i].title));
            connect(entry, &QAction::triggered, this, [this, i] { clickItem(i); });
        }
    });
    fold->setMenu(folders);
    foldSeparator = makeSeparator(this);
    row->addWidget(fold);
    row->addWidget(foldSeparator);
    fold->hide();
    foldSeparator->hide();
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
    const auto retire = [this](QWidget* part) {
        row->removeWidget(part);
        part->hide();
        part->deleteLater();
    };
    for (QWidget* part : segments) retire(part);
    for (QWidget* part : separators) retire(part);
    segments.clear();
    separators.clear();
    for (int i = 0; i < shown.size(); ++i) {
        if (i > 0) {
            QLabel* separator = makeSeparator(this);
            separators.append(separator);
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
        button->setText(buttonText(shown[i].title));
        connect(button, &QToolButton::clicked, this, [this, i] { clickItem(i); });
        segments.append(button);
        row->insertWidget(row->count() - 1, button);
    }
    arrange();
}

int PathBar::separatorWidth() const { return foldSeparator->sizeHint().width(); }

void PathBar::arrange() {
    // Every component is measured with its whole name: the last one may have been cut for a
    // narrower bar.
    QList<int> widths;
    for (int i = 0; i < segments.size(); ++i) {
        segments[i]->setText(buttonText(shown[i].title));
        widths.append(segments[i]->sizeHint().width());
    }
    const QMargins margins = row->contentsMargins();
    const int available = std::max(0, width() - margins.left() - margins.right());
    folded = firstShownPathComponent(widths, separatorWidth(), fold->sizeHint().width(), available);
    for (int i = 0; i < segments.size(); ++i) {
        segments[i]->setVisible(i >= folded);
        if (i > 0) separators[i - 1]->setVisible(i > folded);
    }
    fold->setVisible(folded > 0);
    foldSeparator->setVisible(folded > 0);

    if (segments.isEmpty()) return;
    const int lastWidth = widths.last();
    // The folder shown, wider than the bar on its own: its name is cut in the middle.
    QToolButton* last = segments.last();
    const int room = available - (folded > 0 ? fold->sizeHint().width() + separatorWidth() : 0);
    if (lastWidth > room) {
        const QString title = shown.last().title;
        const int around = lastWidth - last->fontMetrics().horizontalAdvance(title);
        last->setText(buttonText(last->fontMetrics().elidedText(title, Qt::ElideMiddle, std::max(0, room - around))));
    }
}

QSize PathBar::sizeHint() const { return minimumSizeHint(); }

QSize PathBar::minimumSizeHint() const { return QSize(minimumWidth(), 24); }

void PathBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

EditablePathBox::EditablePathBox(QWidget* parent) : QWidget(parent) {}

void EditablePathBox::setPreferredWidth(std::optional<int> width) {
    preferredWidth = width;
    updateGeometry();
}

QSize EditablePathBox::sizeHint() const {
    const QSize contents = QWidget::sizeHint();
    return preferredWidth ? QSize(*preferredWidth, contents.height()) : contents;
}

void EditablePathBox::mousePressEvent(QMouseEvent* event) {
    if (onEdit) onEdit();
    event->accept();
}
