#include "settings/FolderColors.h"

#include <QHash>
#include <QVariantMap>

#include "app/AppDelegate.h"
#include "chrome/Palette.h"
#include "chrome/TabView.h"
#include "explorer/Explorer.h"
#include "explorer/FileTable.h"
#include "navpane/PlacesTable.h"
#include "phone/AndroidBrowser.h"
#include "phone/PhoneTable.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "views/ExplorerIconView.h"

namespace {

// The value of a hexadecimal digit of the basic Latin range, -1 for any other character.
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    return -1;
}

// The stored dictionary; anything but a dictionary reads as no colours at all. An entry whose
// value is not text is left out, and only it: one damaged entry must not cost the user every
// other folder's colour when the next change writes the dictionary back.
QVariantMap storedColors() {
    std::optional<QVariantMap> stored = Defaults::standard().dictionary(FolderColors::storageKey);
    if (!stored) return {};
    stored->removeIf([](const QVariantMap::iterator& entry) { return entry.value().typeId() != QMetaType::QString; });
    return *stored;
}

// Redraws everything of a window that shows folder glyphs.
void redrawFolders(Explorer* window) {
    if (window->table) window->table->viewport()->update();
    if (window->sidebar) window->sidebar->viewport()->update();
    if (window->iconView) {
        window->syncIconView();
        window->iconView->fileCanvas->QWidget::update();
    }
    window->updateDetails();
    if (AndroidBrowser* phone = window->activePhone()) {
        phone->table->viewport()->update();
        phone->applyViewMode(false);
        phone->icons->fileCanvas->QWidget::update();
    }
    for (const TabState& tab : window->tabs)
        if (ExplorerTabView* view = window->tabViews.value(tab.id))
            view->titleButton->setIcon(FolderColors::shared().icon(tab.url));
}

}  // namespace

FolderColors& FolderColors::shared() {
    static FolderColors instance;
    return instance;
}

std::optional<QString> FolderColors::normalize(const QString& text) {
    QString digits = text.trimmed();
    digits.remove(u'#');
    digits = digits.toUpper();
    if (digits.size() != 6) return std::nullopt;
    for (const QChar c : digits)
        if (hexValue(c) < 0) return std::nullopt;
    return QStringLiteral("#") + digits;
}

QColor FolderColors::color(const QString& text) {
    QString digits = text;
    digits.remove(u'#');
    // The whole rest must be one hexadecimal number of at most 32 bits; anything else is black.
    quint64 number = 0;
    bool parses = !digits.isEmpty();
    for (const QChar c : digits) {
        if (hexValue(c) < 0 || number > 0xFFFFFFFu) {
            parses = false;
            break;
        }
        number = number * 16 + quint64(hexValue(c));
    }
    if (!parses) number = 0;
    return QColor::fromRgb(int((number >> 16) & 0xFF), int((number >> 8) & 0xFF), int(number & 0xFF));
}

QString FolderColors::folderKey(const QUrl& url) {
    if (url.scheme() == QLatin1String("android")) return QStringLiteral("android:") + url.path();
    if (!url.isLocalFile()) return standardizedPath(url.path());
    const QByteArray path = standardizedNativePath(nativePath(url));
    // A path that is not UTF-8 would show as text with U+FFFD and could meet another folder's
    // key; its bytes go in percent-encoded after a prefix no path begins with.
    const QString text = QString::fromUtf8(path);
    if (text.toUtf8() == path) return text;
    return QStringLiteral("native:") + QString::fromLatin1(path.toPercentEncoding("/"));
}

std::optional<QString> FolderColors::hex(const QUrl& url) const {
    const QVariant found = storedColors().value(folderKey(url));
    if (!found.isValid()) return std::nullopt;
    return found.toString();
}

bool FolderColors::set(const std::optional<QString>& hex, const QList<QUrl>& urls) {
    // Read, changed and written under the settings file's lock: another instance colouring a
    // folder at the same moment keeps its colour.
    bool saved = false;
    Defaults::standard().exclusively([&] {
        QVariantMap colors = storedColors();
        for (const QUrl& url : urls) {
            if (hex)
                colors.insert(folderKey(url), *hex);
            else
                colors.remove(folderKey(url));
        }
        saved = Defaults::standard().setDictionary(storageKey, colors);
    });
    // Windows made outside the application's list (the self-test's) are not redrawn.
    if (AppDelegate* delegate = AppDelegate::shared())
        for (Explorer* window : delegate->windows) redrawFolders(window);
    return saved;
}

FolderColors::Shades FolderColors::shades(const QColor& colour) {
    const auto mix = [&colour](auto&& component) {
        return QColor::fromRgbF(float(component(colour.redF())), float(component(colour.greenF())),
                                float(component(colour.blueF())));
    };
    return {mix([](double c) { return 0.78 * c; }), colour, mix([](double c) { return c + 0.28 * (1 - c); })};
}

QIcon FolderColors::icon(const QUrl& url) const {
    const std::optional<QString> stored = hex(url);
    if (!stored) return folderIcon();
    // One glyph per colour: a new one on every call would leave every picture drawn from it,
    // and the link emblem's marked copies, behind with the icon the row no longer holds.
    static QHash<QRgb, QIcon> glyphs;
    const QColor colour = color(*stored);
    if (const auto found = glyphs.constFind(colour.rgba()); found != glyphs.constEnd()) return *found;
    const Shades glyph = shades(colour);
    const QIcon made = folderGlyph(glyph.back, glyph.front, glyph.strip);
    glyphs.insert(colour.rgba(), made);
    return made;
}
