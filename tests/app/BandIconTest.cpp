#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>

#include "app/AppDelegate.h"
#include "app/BandIcon.h"

namespace {

QImage pixels(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The icon drawn on the pool is the very picture the application icon gives for the band, at
// every pixel ratio; one drawn for another ratio is not used.
TEST(BandIcon, DrawnAheadMatchesTheApplicationIconPixelForPixel) {
    struct Case {
        qreal prepared;
        qreal asked;
    };
    const Case cases[] = {{1.0, 1.0}, {1.5, 1.5}, {2.0, 2.0}, {1.0, 2.0}, {2.0, 1.0}};
    for (const Case& c : cases) {
        const QPixmap expected = AppDelegate::applicationIcon().pixmap(QSize(16, 16), c.asked);
        BandIcon::prepare(c.prepared);
        // As at the start, where the window is built meanwhile: the pool has drawn it.
        QThreadPool::globalInstance()->waitForDone();
        const QPixmap shown = BandIcon::pixmap(c.asked);
        ASSERT_FALSE(shown.isNull()) << c.prepared << " " << c.asked;
        EXPECT_EQ(shown.size(), expected.size()) << c.prepared << " " << c.asked;
        EXPECT_EQ(shown.devicePixelRatio(), expected.devicePixelRatio()) << c.prepared << " " << c.asked;
        EXPECT_TRUE(pixels(shown) == pixels(expected)) << c.prepared << " " << c.asked;
    }
    // Asked for before the pool came to it, or with nothing prepared, it is drawn here.
    BandIcon::prepare(1.0);
    EXPECT_TRUE(pixels(BandIcon::pixmap(1.0)) == pixels(AppDelegate::applicationIcon().pixmap(QSize(16, 16), 1.0)));
    EXPECT_TRUE(pixels(BandIcon::pixmap(1.0)) == pixels(AppDelegate::applicationIcon().pixmap(QSize(16, 16), 1.0)));
}

}  // namespace
