// The menu bar: File, Edit, Window and Help, made once at launch and each filled as it first
// opens. Each main window shows the same menus in a slim band above its tabs; the items'
// shortcuts hold in every window of the program from the start.
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "app/AppDelegate.h"
#include "app/AppUpdates.h"
#include "app/BandIcon.h"
#include "app/TextEditingKeys.h"
#include "chrome/AuxiliaryAlert.h"
#include "chrome/ControlBuilders.h"
#include "chrome/GlassChrome.h"
#include "chrome/RootStack.h"
#include "chrome/TitleStrip.h"
#include "explorer/Explorer.h"
#include "settings/DefaultBrowserSettings.h"

namespace {

constexpr int menuBandHeight = 28;

// The window whose Window items act: the key window when it is a main window, else the main
// window a secondary window (a shortcut guide) belongs to.
Explorer* arrangedWindow() {
    for (QWidget* window = QApplication::activeWindow(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (auto* explorer = qobject_cast<Explorer*>(window)) return explorer;
    return nullptr;
}

QMenu* darkMenu(const QString& title) {
    auto* menu = new QMenu(title);
    menu->setPalette(darkPalette());
    return menu;
}

// Which forms of an item's key run it. Ctrl is this desktop's command key, so an item shows its
// Ctrl form, and Meta, which the desktop often keeps for itself, runs it too. A key a main window
// uses itself never also fires the item (the key router answers Qt's shortcut offer first), so an
// item may share its key with the window's command of the same name. Close Window is the one
// whose key a main window gives another command: Ctrl+W and Meta+W close a tab there. It shows
// Alt+F4, which closes a main window and, through the window manager, every other one; Meta+W
// stays behind it for the windows without keys of their own (settings, the guide).
enum class KeyForms { ctrlAndMeta, closeWindow };

QAction* addItem(QMenu* menu, const QString& title, QObject* context, std::function<void()> action) {
    QAction* item = menu->addAction(title);
    QObject::connect(item, &QAction::triggered, context, std::move(action));
    return item;
}

// An item with a key, made before its menu is filled, so that the key works from the start.
QAction* keyedItem(const QString& title, QObject* owner, std::function<void()> action, Qt::Key key,
                   KeyForms forms = KeyForms::ctrlAndMeta) {
    auto* item = new QAction(title, owner);
    QList<QKeySequence> sequences;
    // The first is the one the menu shows.
    if (forms == KeyForms::ctrlAndMeta) sequences.append(QKeySequence(Qt::CTRL | key));
    else sequences.append(QKeySequence(Qt::ALT | Qt::Key_F4));
    sequences.append(QKeySequence(Qt::META | key));
    item->setShortcuts(sequences);
    item->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(item, &QAction::triggered, owner, std::move(action));
    return item;
}

// Fills the menu the first time it is about to open.
void fillOnFirstShow(QMenu* menu, std::function<void(QMenu*)> fill) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fill = std::move(fill)] { fill(menu); },
                     Qt::SingleShotConnection);
}

}  // namespace

void AppDelegate::makeMenu() {
    if (!menus.isEmpty()) return;

    // The menus are filled as each first opens, which leaves the start that much less to do.
    // The items with a key are made now and every main window carries them: an item's key runs
    // it before anyone has opened its menu.
    QAction* defaultBrowser = keyedItem(QStringLiteral("Default File Browser…"), this,
                                        [this] { showDefaultBrowserSettings(); }, Qt::Key_Comma);
    QAction* quit = keyedItem(QStringLiteral("Quit Tarnwell"), this, [this] { terminate(); }, Qt::Key_Q);
    QAction* openWindow = keyedItem(QStringLiteral("New Window"), this, [this] { newWindow(); }, Qt::Key_N);
    QAction* closeWindow = keyedItem(QStringLiteral("Close Window"), this, [] {
        // The window decides itself whether it may close (a busy main window refuses).
        if (QWidget* window = QApplication::activeWindow()) window->close();
    }, Qt::Key_W, KeyForms::closeWindow);
    QList<QAction*> editItems;
    const std::pair<const char*, Qt::Key> editKeys[] = {
        {"Cut", Qt::Key_X}, {"Copy", Qt::Key_C}, {"Paste", Qt::Key_V}, {"Select All", Qt::Key_A},
        {"Undo File Operation", Qt::Key_Z}};
    for (int tag = 0; tag < 5; ++tag) {
        QAction* item = keyedItem(QString::fromUtf8(editKeys[tag].first), this, [this, tag] { routeEdit(tag); },
                                  editKeys[tag].second);
        item->setData(tag);
        editItems.append(item);
    }
    menuKeys = QList<QAction*>{defaultBrowser, quit, openWindow, closeWindow} + editItems;

    // A Linux desktop's places: Quit ends the File menu, the settings end the Edit menu, and
    // About closes a Help menu; no menu is named after the program.
    QMenu* file = darkMenu(QStringLiteral("File"));
    fillOnFirstShow(file, [openWindow, closeWindow, quit](QMenu* menu) {
        menu->addActions({openWindow, closeWindow});
        menu->addSeparator();
        menu->addAction(quit);
    });

    QMenu* edit = darkMenu(QStringLiteral("Edit"));
    // No "Full Disk Access…": no Linux desktop has a switch that lets one program read every
    // file. What keeps a folder shut here is its owner and permissions, which no settings page
    // changes, so the item would only open a page that cannot help.
    fillOnFirstShow(edit, [editItems, defaultBrowser](QMenu* menu) {
        menu->addActions(editItems);
        menu->addSeparator();
        menu->addAction(defaultBrowser);
    });

    QMenu* arrange = darkMenu(QStringLiteral("Window"));
    fillOnFirstShow(arrange, [this](QMenu* menu) {
        const char* layouts[] = {"Left half",        "Right half",        "Maximize",            "Restore size",
                                 "Top left quarter", "Top right quarter", "Bottom left quarter", "Bottom right quarter"};
        for (int tag = 0; tag < 8; ++tag)
            addItem(menu, QString::fromUtf8(layouts[tag]), this, [tag] {
                if (Explorer* window = arrangedWindow()) window->snapWindow(tag);
            })->setData(tag);
    });
    // Only a main window can be arranged. Connected after the filling, so it finds the items.
    connect(arrange, &QMenu::aboutToShow, arrange, [arrange] {
        const bool enabled = arrangedWindow() != nullptr;
        for (QAction* item : arrange->actions()) item->setEnabled(enabled);
    });

    QMenu* help = darkMenu(QStringLiteral("Help"));
    fillOnFirstShow(help, [this](QMenu* menu) {
        addItem(menu, QStringLiteral("Check for Updates…"), this, [] {
            AppUpdates& updates = AppUpdates::shared();
            updates.checkForUpdates();
            // Without a feed the check only sets the settings window's status line, which nobody
            // sees from the menu.
            if (!updates.configured())
                showAuxiliaryAlert(QApplication::activeWindow(), QStringLiteral("The update server is not configured."),
                                   {}, {QStringLiteral("OK")});
        });
        menu->addSeparator();
        addItem(menu, QStringLiteral("About Tarnwell"), this, [this] { showAbout(); });
    });

    menus = {file, edit, arrange, help};
    for (Explorer* window : windows) showMenuBar(window);
}

void AppDelegate::showMenuBar(Explorer* window) {
    if (menus.isEmpty() || window->findChild<QMenuBar*>()) return;
    window->addActions(menuKeys);
    auto* root = window->findChild<ExplorerRootStack*>();
    if (!root) return;
    // The band moves the window and zooms it like the title strip below it, but holds no tabs:
    // a tab dragged over it is not dropped here.
    auto* band = new TitleStrip(window);
    band->owner = window;
    band->setAcceptDrops(false);
    band->setFixedHeight(menuBandHeight);
    auto* bar = new QMenuBar(band);
    bar->setFont(systemFont(12));
    bar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    bar->setAttribute(Qt::WA_TranslucentBackground);
    bar->setStyleSheet(QStringLiteral(
        "QMenuBar { background: transparent; color: %1; }"
        "QMenuBar::item { background: transparent; padding: 3px 9px; border-radius: 6px; }"
        "QMenuBar::item:selected { background: rgba(255, 255, 255, 22); color: %2; }"
        "QMenuBar::item:pressed { background: rgba(255, 255, 255, 34); color: %2; }")
                           .arg(muted.name(), ink.name()));
    for (QMenu* menu : menus) bar->addMenu(menu);
    // The window draws its own frame: the program's icon stands at the head of this band, where
    // a title bar would show it.
    auto* icon = new QLabel(band);
    icon->setObjectName(QStringLiteral("applicationIcon"));
    icon->setFixedSize(16, 16);
    icon->setPixmap(BandIcon::pixmap(band->devicePixelRatioF()));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(14, 4, 12, 0);
    row->setSpacing(0);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(bar, 0, Qt::AlignVCenter);
    row->addStretch(1);
    root->rows()->insertWidget(0, band);
    // A desktop with a global menu bar shows the menus there; the band would stay empty.
    band->setVisible(!bar->isNativeMenuBar());
}

void AppDelegate::routeEdit(int tag) {
    QWidget* responder = nullptr;
    if (QWidget* modal = QApplication::activeModalWidget()) responder = modal->focusWidget();
    if (!responder)
        if (QWidget* key = QApplication::activeWindow()) responder = key->focusWidget();
    if (TextEditing::isTextView(responder)) {
        using TextEditing::Command;
        static const Command commands[] = {Command::cut, Command::copy, Command::paste, Command::selectAll};
        TextEditing::perform(responder, tag >= 0 && tag < 4 ? commands[tag] : Command::undo);
        return;
    }
    if (auto* window = qobject_cast<Explorer*>(QApplication::activeWindow())) window->editMenuAction(tag);
}

void AppDelegate::showAbout() {
    auto* about = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Tarnwell"),
                                  QStringLiteral("Tarnwell\nVersion ") + QCoreApplication::applicationVersion(),
                                  QMessageBox::Ok);
    about->setTextFormat(Qt::PlainText);
    about->setPalette(darkPalette());
    about->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
}

void AppDelegate::showDefaultBrowserSettings() { DefaultBrowserSettings::shared().presentSettingsWindow(); }
