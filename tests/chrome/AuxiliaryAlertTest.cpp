// The window's own alerts answered by keys alone: the focus moves between their buttons and shows,
// and Space or Return presses the button that has it.
#include <gtest/gtest.h>

#include "chrome/AuxiliaryAlert.h"
#include "common/AlertKeys.h"
#include "platform/Dialogs.h"

namespace {

using namespace AlertKeys;

// An alert opens on its first button, which shows a ring; Tab, Shift+Tab and the arrows move the
// focus round its buttons, and Space, Return and Enter press the button in focus; Escape answers
// none.
TEST(AuxiliaryAlert, ItsButtonsAreReachedAndPressedByKeys) {
    ASSERT_FALSE(Dialogs::isScripted());
    struct Case {
        QList<Key> keys;
        QStringList focused;
        int answer;
    };
    const Case cases[] = {
        {{enter}, {"One"}, 0},
        {{tab, tab, tab, space}, {"One", "Two", "Three", "One"}, 0},
        {{tab, enter}, {"One", "Two"}, 1},
        {{backtab, keypadEnter}, {"One", "Three"}, 2},
        {{right, down, left, up, up, space}, {"One", "Two", "Three", "Two", "One", "Three"}, 2},
        {{tab, escape}, {"One", "Two"}, -1},
    };
    for (const Case& c : cases) {
        int answer = -2;
        const Typed typed = typeIntoNextAlert(c.keys, [&] {
            answer = showAuxiliaryAlert(nullptr, "Three ways", "Pick one.", {"One", "Two", "Three"});
        });
        ASSERT_TRUE(typed.shown);
        EXPECT_FALSE(typed.stillOpen);
        EXPECT_EQ(typed.focused, c.focused);
        EXPECT_EQ(answer, c.answer) << c.focused.join(' ').toStdString();
        ASSERT_TRUE(typed.active);
        EXPECT_GT(typed.ringOnFocused, 20) << "the focus shows";
        EXPECT_EQ(typed.ringOnOther, 0) << "on the focused button alone";
    }
}

// A question before a deletion opens on Cancel: Return, Enter, Space and Escape keep everything;
// the deletion goes ahead only once the focus was moved to it.
TEST(AuxiliaryAlert, ADestructiveQuestionOpensOnCancel) {
    struct Case {
        QList<Key> keys;
        bool proceeds;
    };
    const Case cases[] = {
        {{enter}, false}, {{keypadEnter}, false}, {{space}, false},    {{escape}, false},
        {{tab, space}, true}, {{left, enter}, true}, {{tab, tab, enter}, false},
    };
    for (const Case& c : cases) {
        bool proceeded = false;
        const Typed typed = typeIntoNextAlert(c.keys, [&] {
            proceeded = confirmInAuxiliaryAlert(nullptr, "Permanently delete a.txt?", "Gone for good.",
                                                "Delete permanently", "Cancel");
        });
        ASSERT_TRUE(typed.shown);
        EXPECT_FALSE(typed.stillOpen);
        EXPECT_EQ(typed.focused.value(0), "Cancel");
        EXPECT_EQ(proceeded, c.proceeds) << typed.focused.join(" > ").toStdString();
    }
}

}  // namespace
