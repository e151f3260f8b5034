#pragma once

#include <QLineEdit>

#include <functional>

// The field laid over an item's name while it is renamed in place, in the program's look: a
// 12-pixel name in the primary ink on the canvas colour. Return ends its work with the field
// (a list behind it would take Return as a new rename), and Escape asks to drop the edit, for
// the rare key that reaches the field before its window's own key handling.
class InlineNameField : public QLineEdit {
public:
    explicit InlineNameField(QWidget* host);

    std::function<void()> cancelled;   // Escape
    std::function<void()> committed;   // Return or Enter, after the line edit's own handling
    std::function<void()> focusLost;   // the focus went elsewhere, other than to the field's own popup

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
