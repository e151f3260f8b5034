#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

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

// The question before a permanent deletion: Return, Enter and Escape keep everything, also while
// the focus sits on the button that deletes; only pressing that button goes ahead.
TEST(Dialogs, ADestructiveQuestionGoesAheadOnlyByItsOwnButton) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool proceeds;
    };
    const auto button = [](QMessageBox* box, const QString& title) {
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == title) return candidate;
        return static_cast<QAbstractButton*>(nullptr);
    };
    const Case cases[] = {
        {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Enter); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"Return on the focused delete button",
         [&](QMessageBox* box) {
             QAbstractButton* go = button(box, "Delete permanently");
             go->setFocus();
             QTest::keyClick(go, Qt::Key_Return);
         },
         false},
        {"a click on Delete permanently",
         [&](QMessageBox* box) { QTest::mouseClick(button(box, "Delete permanently"), Qt::LeftButton); }, true},
    };
    for (const Case& c : cases) {
        QMessageBox* seen = nullptr;
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (seen) c.answer(seen);
        });
        const bool proceeded = Dialogs::confirmDestructive(nullptr, "Permanently delete notes.txt?", "Gone for good.",
                                                           "Delete permanently", "Cancel");
        ASSERT_NE(seen, nullptr) << c.name;
        EXPECT_EQ(proceeded, c.proceeds) << c.name;
    }
}

}  // namespace
