#include <QApplication>

#include "explorer/Explorer.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Explorer window;
    window.show();
    return app.exec();
}
