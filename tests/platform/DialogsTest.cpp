#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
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

// A box builds its layout anew when it gets its icon and buttons; the width it is meant to have
// must survive that, or a one-line explanation wraps over three lines.
TEST(Dialogs, AlertsAndQuestionsAreWideEnoughForASentence) {
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"alert", [] { Dialogs::alert(nullptr, "Invalid name", "Enter a name without /."); }},
        {"question", [] { Dialogs::ask(nullptr, "Replace?", "An item named a.txt exists.", {"Keep both", "Stop"}); }},
        {"destructive question",
         [] { Dialogs::confirmDestructive(nullptr, "Delete?", "Gone for good.", "Delete permanently", "Cancel"); }},
    };
    for (const Case& c : cases) {
        int width = 0;
        int explanationHeight = 0;
        int lineHeight = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            width = box->width();
            if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            {
                const QMargins margins = text->contentsMargins();
                explanationHeight = text->heightForWidth(text->width()) - margins.top() - margins.bottom();
                lineHeight = text->fontMetrics().lineSpacing();
            }
            box->reject();
        });
        c.show();
        EXPECT_GE(width, Dialogs::alertMinimumWidth) << c.name;
        // One line of explanation.
        EXPECT_GT(explanationHeight, 0) << c.name;
        EXPECT_LT(explanationHeight, 2 * lineHeight) << c.name;
    }
}

}  // namespace
