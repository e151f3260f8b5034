#pragma once

#include <QProxyStyle>

class QApplication;

// The dark look for everything that opens in a window of its own: menus and their submenus,
// tool tips, alerts and panels. They take the application's palette rather than their parent
// window's, so without this they draw in the toolkit's light default beside a dark window.
void applyDarkLook(QApplication& application);

// The style behind that look: the toolkit's Fusion style, with a check mark (no box, no radio
// circle) beside the chosen items of a menu.
class DarkLookStyle : public QProxyStyle {
    Q_OBJECT
public:
    DarkLookStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
