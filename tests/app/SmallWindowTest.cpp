// Small and snapped windows: every control stays on screen down to the smallest window, with the
// menu band that a launched application adds above the tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "app/AppDelegate.h"
#include "chrome/CommandRow.h"
#include "chrome/FlatButton.h"
#include "chrome/RootStack.h"
#include "common/AppShell.h"
#include "common/TestDir.h"
#include "explorer/Explorer.h"
#include "platform/Dialogs.h"

namespace {

struct SmallWindows : ::testing::Test, AppShell {
    TestDir dir{{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt", "i.txt", "j.txt"}};

    void SetUp() override { openShell(QUrl::fromLocalFile(dir.path())); }
    void TearDown() override { closeShell(); }
};

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST_F(SmallWindows, EveryControlAndRowKeepsItsPlace) {
    struct Case {
        QSize size;
        bool phoneButtons;
        bool allTitles;
    };
    const Case cases[] = {
        {{1250, 710}, false, true},
        {{720, 450}, false, false},  // a quarter of a 1440 × 900 screen
        {{600, 320}, false, false},  // the smallest window
        {{600, 320}, true, false},   // a phone tab's two more buttons
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* commands = window->findChild<CommandRow*>("commandRow");
    ASSERT_NE(commands, nullptr);
    auto* bar = qobject_cast<QScrollArea*>(commands->parentWidget()->parentWidget());
    ASSERT_NE(bar, nullptr);
    auto* root = window->findChild<ExplorerRootStack*>();
    ASSERT_NE(root, nullptr);

    for (const Case& c : cases) {
        window->phoneSendButton->setVisible(c.phoneButtons);
        window->phoneSaveButton->setVisible(c.phoneButtons);
        window->resize(c.size);
        settle();
        const std::string at = std::to_string(c.size.width()) + " × " + std::to_string(c.size.height()) +
                               (c.phoneButtons ? " with the phone buttons" : "");
        ASSERT_EQ(window->size(), c.size) << at;

        // Every button of the command bar lies wholly in sight, beside the one before it.
        int buttons = 0;
        int previousRight = -1;
        for (FlatButton* button : commands->findChildren<FlatButton*>()) {
            if (button->isHidden()) continue;
            ++buttons;
            EXPECT_GT(button->x(), previousRight) << at << ": " << button->accessibleName().toStdString();
            previousRight = button->geometry().right();
            // A button showing its symbol alone still says what it is.
            if (!button->titleShown())
                EXPECT_FALSE(button->toolTip().isEmpty()) << at << ": " << button->accessibleName().toStdString();
            const QRect placed(button->mapTo(bar->viewport(), QPoint()), button->size());
            EXPECT_TRUE(bar->viewport()->rect().contains(placed))
                << at << ": " << button->accessibleName().toStdString() << button->toolTip().toStdString() << " at "
                << placed.x() << ".." << placed.right() << " of " << bar->viewport()->width();
        }
        EXPECT_EQ(buttons, c.phoneButtons ? 14 : 12) << at;
        EXPECT_EQ(commands->droppedTitles() == 0, c.allTitles) << at;
        // Titles go from the right end first: Details before New.
        if (!c.allTitles) EXPECT_FALSE(window->actionButtons["details"]->titleShown()) << at;

        // The rows follow one another without overlapping, the status line last and whole.
        QWidget* previous = nullptr;
        QWidget* last = nullptr;
        for (int i = 0; i < root->rows()->count(); ++i) {
            QWidget* row = root->rows()->itemAt(i)->widget();
            if (!row || row->isHidden() || row->height() == 0) continue;
            if (previous)
                EXPECT_LT(previous->geometry().bottom(), row->geometry().top())
                    << at << ": row " << i << " overlaps the one above";
            previous = last = row;
        }
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(last->isAncestorOf(window->status)) << "the status row comes last";
        EXPECT_EQ(last->height(), 32) << at;
        EXPECT_LE(last->mapTo(window, QPoint(0, last->height())).y(), window->height()) << at;
    }
}

}  // namespace
