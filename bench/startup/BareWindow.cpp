// The yardstick of bench_startup: the least a Qt Widgets program does to show a window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 640);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.show();
    return app.exec();
}
