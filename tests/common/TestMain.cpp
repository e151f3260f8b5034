#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include <glib.h>

#include "common/TestDir.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    usePrivateHome();
    // GLib reads the XDG folders once per process, at its first use, and GIO finds applications
    // there. Read now, they are the folders the global test environments fill; otherwise whichever
    // test first asked GIO anything, from a private home of its own, would decide for the rest.
    g_get_user_data_dir();
    g_get_user_config_dir();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
