// The banner for folders the program may not read, and the read-error display of the file list.
#include "explorer/FolderAccess.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "chrome/Symbols.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "explorer/FolderName.h"
#include "platform/FileSystem.h"

bool isFolderPermissionError(const Error& error) {
    const Error* link = &error;
    for (int looked = 0; link && looked < 8; ++looked, link = link->underlying.get()) {
        if (link->domain == ErrorDomain::file && link->code == FileErrorCode::readNoPermission) return true;
        if (link->domain == ErrorDomain::posix && (link->code == EACCES || link->code == EPERM)) return true;
    }
    return false;
}

namespace FolderAccessTexts {
QString bannerTitle(const QString& name) { return "You don\u2019t have permission to open \u201C" + name + "\u201D"; }
QString bannerMessage(const std::optional<QString>& owner, bool ownedByYou) {
    return !owner     ? QStringLiteral("Its permissions, or those of a folder that holds it, don\u2019t let you see its contents.")
           : ownedByYou ? QStringLiteral("It belongs to you, but its permissions don\u2019t let you see its contents.")
                        : "It belongs to " + *owner + ", and its permissions don\u2019t let you see its contents.";
}
QString cannotRead() { return QStringLiteral("Cannot read this folder"); }
}  // namespace FolderAccessTexts

namespace {

// Keeps the banner centred in its area: 420 wide where the area allows, else 16 in from each side.
// On a low window its lines draw closer together before anything would be cut off.
class BannerPlacement : public QObject {
public:
    BannerPlacement(QWidget* banner, QObject* parent) : QObject(parent), banner(banner) {}

    static void place(QWidget* banner, QWidget* area) {
        const int room = area->height();
        const int width = std::max(0, std::min(420, area->width() - 32));
        const auto heightAt = [&](int spacing) {
            if (QLayout* stack = banner->layout()) stack->setSpacing(spacing);
            return banner->hasHeightForWidth() ? banner->heightForWidth(width) : banner->sizeHint().height();
        };
        int height = heightAt(14);
        if (height > room) height = heightAt(4);
        banner->setGeometry((area->width() - width) / 2, std::max(0, (room - height) / 2), width, height);
        banner->raise();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (banner && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place(banner, static_cast<QWidget*>(watched));
        return false;
    }

private:
    QPointer<QWidget> banner;
};

}  // namespace

void Explorer::configureFolderAccess(QWidget* in) {
    // The banner is made once; asked again, it only moves to the given view.
    if (folderAccessPanel && folderAccessPanel->layout()) {
        if (folderAccessPanel->parentWidget() != in) {
            folderAccessPanel->setParent(in);
            in->installEventFilter(new BannerPlacement(folderAccessPanel, in));
        }
        BannerPlacement::place(folderAccessPanel, in);
        return;
    }
    if (!folderAccessPanel) folderAccessPanel = new QWidget(in);
    else folderAccessPanel->setParent(in);
    if (!folderAccessTitle) folderAccessTitle = new QLabel(folderAccessPanel);
    if (!folderAccessMessage) folderAccessMessage = new QLabel(folderAccessPanel);
    auto* stack = new QVBoxLayout(folderAccessPanel);
    stack->setSpacing(14);
    stack->setContentsMargins(0, 0, 0, 0);
    QFont titleFont = folderAccessTitle->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    folderAccessTitle->setFont(titleFont);
    QFont messageFont = folderAccessMessage->font();
    messageFont.setPixelSize(12);
    folderAccessMessage->setFont(messageFont);
    for (QLabel* text : {folderAccessTitle, folderAccessMessage}) {
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        stack->addWidget(text);
    }
    auto addButton = [&](const QString& title, const QString& icon, auto action) {
        auto* button = new QPushButton(title, folderAccessPanel);
        // The program's own symbols: the desktop's icon theme may have none of these names.
        if (!icon.isEmpty()) button->setIcon(symbol(icon, ink));
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, action);
        stack->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    // Only trying again is offered. A refusal here comes from the folder's owner and permissions
    // (or a security module), which no choice in a dialog and no settings page changes: not even
    // inside a Flatpak sandbox, whose document portal runs as the same user and hands a chosen
    // folder in under a path of its own (/run/user/UID/doc/...), while the folder shown here
    // stays as shut as before.
    addButton(QStringLiteral("Try again"), QStringLiteral("arrow.clockwise"), [this] { refreshAction(); });
    folderAccessPanel->hide();

    // The banner lies over the file area rather than in its layout: the list, the icon view and
    // the empty text keep their places, and the banner follows the area's size.
    in->installEventFilter(new BannerPlacement(folderAccessPanel, in));
    BannerPlacement::place(folderAccessPanel, in);
}

void Explorer::showFolderReadError(const Error& error) {
    const bool permission = isFolderPermissionError(error);
    blockedFolder = permission ? std::optional<QUrl>(current()) : std::nullopt;
    if (folderAccessPanel) folderAccessPanel->setVisible(permission);
    // The banner stands for the list: column titles over it would only crowd a low window.
    if (table) table->header()->setVisible(!permission);
    if (emptyLabel) {
        emptyLabel->setVisible(!permission);
        emptyLabel->setText(FolderAccessTexts::cannotRead());
    }
    if (permission && folderAccessTitle && folderAccessMessage) {
        std::optional<QString> owner;
        bool ownedByYou = false;
        if (const std::optional<FileFacts> facts = fm.facts(current())) {
            owner = userName(facts->owner).value_or("user " + QString::number(facts->owner));
            ownedByYou = facts->owner == geteuid();
        }
        folderAccessTitle->setText(FolderAccessTexts::bannerTitle(folderName(current())));
        folderAccessMessage->setText(FolderAccessTexts::bannerMessage(owner, ownedByYou));
        if (folderAccessPanel && folderAccessPanel->parentWidget())
            BannerPlacement::place(folderAccessPanel, folderAccessPanel->parentWidget());
    }
    if (status) status->setText(error.message);
}
