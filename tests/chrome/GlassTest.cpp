/*
 * Renders glass widgets over a known background and compares single pixels with colours composited
 * by hand, with reduced transparency off and on. The setting is global, so the tests change it
 * through a scope guard that switches it off again. Widgets built before a change must follow it
 * the next time they are drawn. Window styling is checked by where the content ends up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include "chrome/GlassChrome.h"
#include "ChromeTestSupport.h"

namespace {

// Every test leaves the setting as it found it: off.
struct ReducedTransparency {
    explicit ReducedTransparency(bool on) { setReduceTransparency(on); }
    ~ReducedTransparency() { setReduceTransparency(false); }
};

QColor rgba(float r, float g, float b, float a) {
    return QColor::fromRgbF(r, g, b, a);
}

}  // namespace

TEST(Glass, ShellFollowsReducedTransparencyWhileOpen) {
    ExplorerGlassShell shell;
    shell.resize(1000, 800);
    const QColor translucentBackdrop = rgba(0.045f, 0.04f, 0.085f, 0.7f);
    EXPECT_EQ(shell.backdropColor(), translucentBackdrop);

    // Far from the glow at the top, the light's fill lies over the backdrop.
    const QColor glass = renderOn(&shell).pixelColor(900, 700);
    // The layers are composed from the back: the backdrop at 0.7 over black, then the light at 0.4
    // over that. For red this is 0.045 × 0.7 = 0.0315, then 0.055 × 0.4 + 0.0315 × 0.6 = 0.041,
    // about 10 of 255.
    const QColor expectedGlass = over(rgba(0.055f, 0.05f, 0.085f, 0.4f), over(translucentBackdrop, Qt::black));
    EXPECT_TRUE(near(glass, expectedGlass)) << glass.name().toStdString();
    const QImage onWhite = renderOn(&shell, Qt::white);
    EXPECT_NE(onWhite.pixelColor(900, 700), glass) << "translucent: what lies behind shows through";

    {
        // The shell is not rebuilt, so the checks in this block show that an open window takes up
        // the setting.
        ReducedTransparency reduced(true);
        EXPECT_EQ(shell.backdropColor(), rgba(0.1f, 0.1f, 0.1f, 1));
        const QImage a = renderOn(&shell, Qt::black);
        const QImage b = renderOn(&shell, Qt::white);
        EXPECT_EQ(a.pixelColor(150, 100), b.pixelColor(150, 100)) << "opaque: nothing shows through";
        EXPECT_TRUE(near(a.pixelColor(150, 100), rgba(0.055f, 0.05f, 0.085f, 1)));
        EXPECT_EQ(a.pixelColor(360, 1), a.pixelColor(900, 700)) << "no glow and no rim";
    }
    {
        // The guard has gone out of scope here, so this render is glass again.
        const QImage a = renderOn(&shell, Qt::black);
        EXPECT_GT(a.pixelColor(360, 1).blue(), a.pixelColor(900, 700).blue()) << "the glow lights the top";
    }
    EXPECT_EQ(shell.backdropColor(), translucentBackdrop) << "switching off restores the glass at once";
}

TEST(Glass, GlowRadiusDependsOnWidth) {
    // Both values fit 0.65 of the width with a floor of 380: 300 gives 195 and is raised to 380,
    // while 1250 gives 812.5.
    EXPECT_DOUBLE_EQ(AmbientGlassLight::glowRadius(300), 380);
    EXPECT_DOUBLE_EQ(AmbientGlassLight::glowRadius(1250), 812.5);
}

TEST(Glass, DecorationsLetClicksThrough) {
    ExplorerGlassShell shell;
    QWidget field;
    GlassSheen* sheen = addGlassSheen(&field);
    FileGlassSurface surface;
    // The decorations cover the controls, and without this attribute they would take the clicks
    // meant for what lies beneath.
    EXPECT_TRUE(shell.light()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(sheen->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The field gets its size after the sheen was added, so matching geometry shows that the sheen
    // follows it.
    field.resize(200, 34);
    field.show();
    QApplication::processEvents();
    EXPECT_EQ(sheen->geometry(), QRect(0, 0, 200, 34)) << "the sheen follows its field's size";
}

TEST(Glass, FieldSheenShowsOnlyWithTransparency) {
    QWidget field;
    field.resize(200, 34);
    styleGlassField(&field);
    const QColor withSheen = renderOn(&field).pixelColor(100, 5);
    EXPECT_GT(withSheen.red(), 0) << "fill and sheen lighten the field";
    // The guard lives to the end of the test, so both renders below are made with the setting on.
    ReducedTransparency reduced(true);
    const QColor withoutSheen = renderOn(&field).pixelColor(100, 5);
    EXPECT_LT(withoutSheen.red(), withSheen.red());
    EXPECT_TRUE(near(renderOn(&field).pixelColor(0, 0), Qt::black)) << "rounded corners";
}

TEST(Glass, FileSurfaceTintIgnoresTheSetting) {
    FileGlassSurface surface;
    surface.resize(50, 50);
    const QColor normal = renderOn(&surface).pixelColor(25, 25);
    ReducedTransparency reduced(true);
    EXPECT_EQ(renderOn(&surface).pixelColor(25, 25), normal);
    EXPECT_TRUE(near(normal, over(FileGlassSurface::tintColor(), Qt::black)));
}

TEST(Glass, AuxiliaryWindowContentStartsBelowTheTitleBand) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // With no margins of its own, the layout leaves the title band as the only offset to measure.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* body = new QLabel("Properties");
    layout->addWidget(body);
    dialog.setWindowTitle("notes.txt Properties");
    styleExplorerAuxiliaryWindow(&dialog);
    dialog.resize(400, 300);
    dialog.show();
    QApplication::processEvents();

    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // Styling may rearrange the content but must leave it in the same window.
    EXPECT_EQ(body->window(), &dialog);
    const QRect inWindow(body->mapTo(&dialog, QPoint(0, 0)), body->size());
    // The band takes 28 pixels at the top, which leaves 300 - 28 = 272 for the body.
    EXPECT_EQ(inWindow, QRect(0, 28, 400, 272));
    EXPECT_NE(dialog.findChild<ExplorerGlassShell*>(), nullptr);

    QMainWindow main;
    auto* central = new QLabel("content");
    main.setCentralWidget(central);
    styleExplorerAuxiliaryWindow(&main);
    main.resize(300, 200);
    main.show();
    QApplication::processEvents();
    EXPECT_EQ(central->mapTo(&main, QPoint(0, 0)).y(), 28);
    EXPECT_EQ(central->height(), 200 - 28);

    // A widget with neither layout nor central widget still turns translucent but gets no shell.
    QWidget empty;
    styleExplorerAuxiliaryWindow(&empty);
    EXPECT_TRUE(empty.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(empty.findChild<ExplorerGlassShell*>(), nullptr);
}
