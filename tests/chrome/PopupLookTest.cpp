/*
 * Checks the dark look of menus, their tick marks and tooltips. The indicators are drawn by the
 * style straight into an image, without showing a menu, and judged by how many pixels they cover.
 * The palette test applies the look to the whole application, so it saves the style and palette
 * first and restores them at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>

#include "chrome/GlassChrome.h"
#include "chrome/PopupLook.h"

namespace {

// The number of pixels the style paints for one indicator in the given state.
int paintedPixels(const QStyle& style, QStyle::PrimitiveElement element, QStyle::State state, const QWidget* widget) {
    // The image starts fully transparent, so any pixel with alpha was painted by the style.
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QStyleOptionButton option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | state;
    option.palette = darkPalette();
    QPainter painter(&image);
    style.drawPrimitive(element, &option, &painter, widget);
    // Drawing must be finished before the image is read.
    painter.end();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
    return painted;
}

TEST(PopupLook, MenusMarkChoicesWithATickNotABox) {
    DarkLookStyle style;
    QMenu menu;
    for (auto element : {QStyle::PE_IndicatorCheckBox, QStyle::PE_IndicatorRadioButton}) {
        EXPECT_EQ(paintedPixels(style, element, QStyle::State_Off, &menu), 0) << "an unchosen item shows nothing";
        const int tick = paintedPixels(style, element, QStyle::State_On, &menu);
        EXPECT_GT(tick, 0);
        // The limit is 133 of the 400 pixels, which a thin tick stays under and a filled box would
        // exceed.
        EXPECT_LT(tick, 20 * 20 / 3) << "a tick, not a filled box";
    }
    EXPECT_GT(paintedPixels(style, QStyle::PE_IndicatorCheckBox, QStyle::State_Off, nullptr), 0)
        << "check boxes outside menus keep their box";
}

TEST(PopupLook, PopupsTakeTheDarkPalette) {
    // The style is remembered by name because setting a new application style deletes the old
    // object.
    const QString previousStyle = QApplication::style()->name();
    const QPalette previousPalette = QApplication::palette();
    applyDarkLook(*qApp);
    QMenu menu;
    QMenu submenu(&menu);
    EXPECT_EQ(menu.palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    EXPECT_EQ(submenu.palette().color(QPalette::Text), darkPalette().color(QPalette::Text));
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), darkPalette().color(QPalette::ToolTipBase));
    // Lightness runs from 0 to 255, so 80 still means a dark background.
    EXPECT_LT(QToolTip::palette().color(QPalette::ToolTipBase).lightness(), 80);
    QApplication::setStyle(QStyleFactory::create(previousStyle));
    QApplication::setPalette(previousPalette);
}

}  // namespace
