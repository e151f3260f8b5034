#include "explorer/FileIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <map>
#include <tuple>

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
    if (entry.directory && !entry.package) return linkMarked(entry, FolderColors::shared().icon(entry.url));
    return linkMarked(entry, iconForType(TypeInfo::mimeTypeName(entry.name())));
}

namespace {

// A base icon with the emblem painted over its lower left corner, at every size the base has:
// the base's own picture for the size asked (a theme's small sizes stay its hand-drawn ones) and
// its proportions, so a view that fits the picture to a tile fits it exactly as before. What it
// has drawn it keeps, by size, mode, state and pixel ratio: the rows repaint on every scroll.
class LinkEmblemEngine : public QIconEngine {
public:
    LinkEmblemEngine(QIcon base, QIcon emblem) : base(std::move(base)), emblem(std::move(emblem)) {}

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const qreal ratio = scale > 0 ? scale : 1.0;
        const DrawnKey key{size.width(), size.height(), int(mode), int(state), ratio};
        if (const auto found = drawn.find(key); found != drawn.end()) return found->second;
        QPixmap picture = base.pixmap(QSizeF(QSizeF(size) / ratio).toSize(), ratio, mode, state);
        if (!picture.isNull()) {
            const QSizeF logical = picture.deviceIndependentSize();
            const qreal side = std::clamp(std::min(logical.width(), logical.height()) * 0.45, 8.0, 48.0);
            QPainter painter(&picture);
            emblem.paint(&painter, QRectF(0, logical.height() - side, side, side).toRect(), Qt::AlignCenter, mode,
                         state);
        }
        // A view asks for a handful of sizes; anything past that is a slider being dragged.
        if (drawn.size() >= 32) drawn.clear();
        drawn.emplace(key, picture);
        return picture;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap picture = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        if (picture.isNull()) return;
        const QSizeF drawn = picture.deviceIndependentSize().scaled(QSizeF(rect.size()), Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() + 0.5 - drawn.width() / 2, rect.center().y() + 0.5 - drawn.height() / 2,
                            drawn.width(), drawn.height());
        painter->drawPixmap(target, picture, QRectF(picture.rect()));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return base.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return base.availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("TarnwellLinkEmblem"); }
    QIconEngine* clone() const override { return new LinkEmblemEngine(base, emblem); }

private:
    using DrawnKey = std::tuple<int, int, int, int, qreal>;  // width, height, mode, state, pixel ratio
    QIcon base;
    QIcon emblem;
    std::map<DrawnKey, QPixmap> drawn;
};

// A curved arrow on a dark badge, for a theme without a link emblem.
QIcon drawnLinkEmblem() {
    return paintedIcon(QSizeF(16, 16), [](QPainter& painter) {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
        painter.setBrush(QColor(0x2a, 0x2b, 0x36));
        painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3.5, 3.5);
        QPainterPath arrow;
        arrow.moveTo(4, 12.5);
        arrow.cubicTo(4, 7.5, 6.5, 6, 10.5, 6);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(arrow);
        painter.drawPolyline(QPolygonF({QPointF(8.5, 3.5), QPointF(11.2, 6), QPointF(8.5, 8.5)}));
    });
}

}  // namespace

QIcon withLinkEmblem(const QIcon& icon) {
    useIconTheme();
    static const QIcon emblem = [] {
        const QIcon themedEmblem = themed(QStringLiteral("emblem-symbolic-link"));
        return themedEmblem.isNull() ? drawnLinkEmblem() : themedEmblem;
    }();
    // Kept per base icon, which the type and folder-colour caches hand out once each: a marked
    // icon keeps the pixmaps it has drawn, so each row does not paint the emblem again.
    static QHash<qint64, QIcon> marked;
    if (const auto found = marked.constFind(icon.cacheKey()); found != marked.constEnd()) return *found;
    if (marked.size() > 1024) marked.clear();
    const QIcon made(new LinkEmblemEngine(icon, emblem));
    marked.insert(icon.cacheKey(), made);
    return made;
}

QIcon linkMarked(const Entry& entry, const QIcon& icon) { return entry.symlink ? withLinkEmblem(icon) : icon; }
