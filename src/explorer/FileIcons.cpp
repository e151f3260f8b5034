#include "explorer/FileIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include "chrome/PaintedIcon.h"
#include "chrome/Palette.h"
#include "explorer/Entry.h"
#include "platform/TypeInfo.h"
#include "settings/FolderColors.h"

namespace {

bool themeInstalled(const QString& name) {
    for (const QString& base : QIcon::themeSearchPaths())
        if (QFileInfo::exists(base + '/' + name + "/index.theme")) return true;
    return false;
}

// Once per process, before the first icon.
void useIconTheme() {
    static const bool chosen = [] {
        const IconThemeChoice choice = chooseIconTheme(QIcon::themeName(), themeInstalled);
        QIcon::setThemeName(choice.theme);
        if (!choice.fallback.isEmpty()) QIcon::setFallbackThemeName(choice.fallback);
        return true;
    }();
    (void)chosen;
}

QIcon themed(const QString& name) {
    if (name.isEmpty() || !QIcon::hasThemeIcon(name)) return {};
    return QIcon::fromTheme(name);
}

QColor familyColour(IconFamily family) {
    switch (family) {
    case IconFamily::image: return QColor(0x4c, 0xaf, 0x7d);
    case IconFamily::audio: return QColor(0xd9, 0x6c, 0xb4);
    case IconFamily::video: return QColor(0x8c, 0x6b, 0xe0);
    case IconFamily::text: return QColor(0x8f, 0xa4, 0xbd);
    case IconFamily::archive: return QColor(0xc9, 0x95, 0x4a);
    case IconFamily::document: return QColor(0x4f, 0x8f, 0xe0);
    case IconFamily::generic: break;
    }
    return QColor(0x9a, 0x9a, 0xa6);
}

}  // namespace

IconThemeChoice chooseIconTheme(const QString& desktopTheme, const std::function<bool(const QString&)>& installed) {
    QString ours = QString::fromLatin1(bundledIconTheme);
    for (const QString& candidate : {ours, QStringLiteral("breeze"), QStringLiteral("Adwaita")})
        if (installed(candidate)) {
            ours = candidate;
            break;
        }
    // The bare "hicolor" base is what a desktop without a theme reports; it holds no file types.
    if (desktopTheme.isEmpty() || desktopTheme == QLatin1String("hicolor") || desktopTheme == ours ||
        !installed(desktopTheme))
        return {ours, {}};
    return {desktopTheme, ours};
}

IconFamily iconFamily(const QString& mimeName) {
    if (mimeName.startsWith(QLatin1String("image/"))) return IconFamily::image;
    if (mimeName.startsWith(QLatin1String("audio/"))) return IconFamily::audio;
    if (mimeName.startsWith(QLatin1String("video/"))) return IconFamily::video;
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeName);
    if (!type.isValid()) return IconFamily::generic;
    const QString generic = type.genericIconName();
    if (generic == QLatin1String("package-x-generic") || type.inherits(QStringLiteral("application/x-archive")))
        return IconFamily::archive;
    if (generic.startsWith(QLatin1String("x-office-")) || mimeName == QLatin1String("application/pdf"))
        return IconFamily::document;
    if (mimeName.startsWith(QLatin1String("text/")) || type.inherits(QStringLiteral("text/plain")))
        return IconFamily::text;
    return IconFamily::generic;
}

QIcon drawnIcon(IconFamily family) {
    const QColor colour = familyColour(family);
    // A page with a folded corner and a band of the family's colour, in the 18-pixel box the
    // rows draw icons in.
    return paintedIcon(QSizeF(18, 18), [colour, family](QPainter& painter) {
        QPainterPath page;
        page.moveTo(3.5, 1.5);
        page.lineTo(11, 1.5);
        page.lineTo(14.5, 5);
        page.lineTo(14.5, 16.5);
        page.lineTo(3.5, 16.5);
        page.closeSubpath();
        painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
        painter.setBrush(QColor(0xe8, 0xe8, 0xee));
        painter.drawPath(page);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(QRectF(4, 10, 10, 6));
        painter.setBrush(QColor(0xb8, 0xb8, 0xc4));
        QPainterPath corner;
        corner.moveTo(11, 1.5);
        corner.lineTo(11, 5);
        corner.lineTo(14.5, 5);
        corner.closeSubpath();
        painter.drawPath(corner);
        if (family == IconFamily::text || family == IconFamily::document) {
            painter.setBrush(QColor(0x70, 0x70, 0x80));
            for (qreal y : {4.5, 6.5, 8.5}) painter.drawRect(QRectF(5, y, y < 5 ? 5 : 8, 0.9));
        }
    });
}

QIcon iconForType(const QString& mimeName) {
    useIconTheme();
    static QHash<QString, QIcon> cache;
    auto found = cache.constFind(mimeName);
    if (found != cache.constEnd()) return *found;
    static const QMimeDatabase database;
    QIcon icon;
    const QMimeType type = database.mimeTypeForName(mimeName);
    if (type.isValid()) {
        icon = themed(type.iconName());
        if (icon.isNull()) icon = themed(type.genericIconName());
    }
    if (icon.isNull()) icon = drawnIcon(iconFamily(mimeName));
    cache.insert(mimeName, icon);
    return icon;
}

QIcon iconForEntry(const Entry& entry) {
    if (entry.directory && !entry.package) return FolderColors::shared().icon(entry.url);
    return iconForType(TypeInfo::mimeTypeName(entry.name()));
}
