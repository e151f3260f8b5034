#include <gtest/gtest.h>

#include <QMessageBox>

#include <memory>

#include "platform/Dialogs.h"

namespace {

// Window managers cut a window title short or do not show it: the headline is in the box.
TEST(Dialogs, AlertsShowTheirHeadlineInTheBox) {
    std::unique_ptr<QMessageBox> box(Dialogs::messageBox(nullptr, "Folder not found", "/tmp/<b>missing</b>"));
    EXPECT_EQ(box->text(), "Folder not found");
    EXPECT_EQ(box->informativeText(), "/tmp/<b>missing</b>");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_NE(box->windowTitle(), "Folder not found");
}

}  // namespace
