/*
 * Compares the palette with fixed values and checks the drawn icons pixel by pixel. The folder
 * glyph is rendered at two device pixel ratios and probed at the same logical points. Symbols,
 * looked up by name, must leave some paint and take a tint, while the folder icon must come
 * through tinting unchanged.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include "chrome/Palette.h"
#include "chrome/Symbols.h"
#include "ChromeTestSupport.h"

TEST(Palette, ColoursAreTheProgramsOwnOpaqueValues) {
    struct Case { const char* name; const QColor& colour; float r, g, b; };
    const Case cases[] = {
        {"ink", ink, 0.94f, 0.94f, 0.94f},
        {"muted", muted, 0.74f, 0.74f, 0.74f},
        {"accent", accent, 0.65f, 0.63f, 1.0f},
        {"canvas", canvas, 0.085f, 0.09f, 0.12f},
        {"chrome", chrome, 0.15f, 0.105f, 0.13f},
    };
    for (const Case& c : cases) {
        // The tolerance is about half of one step in 255 (0.0039), so a colour rounded to 8 bits
        // still passes.
        EXPECT_NEAR(c.colour.redF(), c.r, 0.002) << c.name;
        EXPECT_NEAR(c.colour.greenF(), c.g, 0.002) << c.name;
        EXPECT_NEAR(c.colour.blueF(), c.b, 0.002) << c.name;
        EXPECT_EQ(c.colour.alpha(), 255) << c.name;
    }
}

// The glyph is designed with y growing upwards; drawn top-down the tab must sit above the
// back, the back one pixel above the front, and the light strip along the front's top.
TEST(Palette, FolderGlyphIsDrawnTheRightWayUpAndSharpOnHiDpi) {
    const QColor back = QColor::fromRgbF(0.89f, 0.64f, 0.18f);
    const QColor front = QColor::fromRgbF(1.0f, 0.84f, 0.35f);
    const QColor strip = QColor::fromRgbF(1.0f, 0.9f, 0.54f);
    // Coordinates are logical pixels with y growing downwards, and the .5 aims at a pixel's
    // centre.
    struct Probe { qreal x, y; QColor expected; const char* what; };
    const Probe probes[] = {
        {4.5, 2.5, back, "tab, top left"},
        {14.5, 4.5, back, "back, one pixel above the front"},
        {10.5, 5.5, strip, "light strip, top of the front"},
        {10.5, 6.5, strip, "light strip is two pixels high"},
        {1.5, 8.5, front, "front, left of the strip"},
        {10.5, 12.5, front, "front body"},
        {14.5, 2.5, Qt::transparent, "nothing right of the tab"},
        {10.5, 16.5, Qt::transparent, "nothing below the front"},
    };
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = folderIcon().pixmap(QSize(20, 18), ratio);
        // The pixmap has to hold real device pixels, 40 by 36 at ratio 2, while its logical size
        // stays 20 by 18; a merely enlarged size would disturb layouts.
        ASSERT_EQ(pixmap.size(), QSize(20, 18) * ratio) << "ratio " << ratio;
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(20, 18));
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (const Probe& p : probes) {
            // The logical point is scaled to device pixels and truncated: x = 4.5 reads column 4
            // at ratio 1 and column 9 at ratio 2.
            const QColor seen = image.pixelColor(int(p.x * ratio), int(p.y * ratio));
            EXPECT_TRUE(near(seen, p.expected)) << p.what << " at ratio " << ratio << ": "
                                                << seen.name(QColor::HexArgb).toStdString();
        }
    }
}

TEST(Symbols, KnownNamesDrawUnknownNamesGiveNoImage) {
    for (const char* name : {"chevron.left", "xmark", "pin.fill", "trash", "house", "iphone", "square.grid.2x2"}) {
        const QIcon icon = symbol(name);
        ASSERT_FALSE(icon.isNull()) << name;
        EXPECT_EQ(icon.name(), QString(name));
        const QImage image = icon.pixmap(QSize(16, 16)).toImage();
        // One pixel with any alpha is enough, and both loops stop at the first one found.
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x) painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << name;
    }
    EXPECT_TRUE(symbol("no.such.symbol").isNull());
    EXPECT_TRUE(symbol("").isNull());
}

TEST(Symbols, TintRecoloursSymbolsButNotOtherImages) {
    // A centre that is not fully opaque gives an invalid colour, so a blended edge pixel cannot
    // pass for the tint. The minus sign suits this because its bar crosses the centre.
    const auto opaqueCentre = [](const QIcon& icon) {
        QColor c = icon.pixmap(QSize(32, 32)).toImage().pixelColor(16, 16);
        return c.alpha() == 255 ? c : QColor();
    };
    EXPECT_EQ(opaqueCentre(tinted(symbol("minus"), Qt::red)), QColor(Qt::red));
    EXPECT_TRUE(near(opaqueCentre(symbol("minus")), ink));

    // Equal cache keys mean the very same icon data came back, not a redrawn copy.
    EXPECT_EQ(tinted(folderIcon(), Qt::red).cacheKey(), folderIcon().cacheKey());
    EXPECT_FALSE(isSymbolIcon(folderIcon()));
    EXPECT_TRUE(isSymbolIcon(symbol("plus", muted)));
}
