/*
 * A line edit that turns Escape, Return and loss of focus into optional callbacks; an unset one is
 * skipped, and Escape then takes the line edit's usual path.
 */
#include "chrome/InlineNameField.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "chrome/GlassChrome.h"
#include "chrome/Palette.h"

InlineNameField::InlineNameField(QWidget* host) : QLineEdit(host) {
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    QPalette colours = darkPalette();
    colours.setColor(QPalette::Text, ink);
    colours.setColor(QPalette::Base, canvas);
    setPalette(colours);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void InlineNameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && cancelled) {
        cancelled();
        return;
    }
    const bool commit = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QLineEdit::keyPressEvent(event);
    if (!commit) return;
    // QLineEdit leaves Return ignored, so it would travel on to the parent widget. Accepting it
    // after the base call stops that.
    event->accept();
    if (committed) committed();
}

void InlineNameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && focusLost) focusLost();
}
