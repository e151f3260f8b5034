#include "chrome/CommandRow.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

#include "chrome/FlatButton.h"

namespace {

// The part of a title that names the command: "Sort  ⌄" is "Sort".
QString commandName(const QString& title) { return QString(title).remove(QChar(0x2304)).trimmed(); }

FlatButton* titledButton(QWidget* view) {
    auto* button = qobject_cast<FlatButton*>(view);
    return button && !button->title().isEmpty() && !button->icon().isNull() ? button : nullptr;
}

}  // namespace

CommandRow::CommandRow(const QList<QWidget*>& views, int spacing, int margin, QWidget* parent)
    : QWidget(parent), row(new QHBoxLayout(this)), views(views), spacing(spacing), margin(margin) {
    row->setContentsMargins(margin, 0, margin, 0);
    row->setSpacing(spacing);
    for (QWidget* view : views) row->addWidget(view, 0, Qt::AlignVCenter);
}

int CommandRow::measure(bool withTitles) const {
    int width = 2 * margin;
    int shown = 0;
    for (QWidget* view : views) {
        if (view->isHidden()) continue;
        ++shown;
        if (FlatButton* button = titledButton(view)) {
            width += withTitles ? button->titledWidth() : std::max(34, button->iconSize().width());
            continue;
        }
        // Fixed controls count at their width, the spacer at nothing.
        width += std::max(0, std::max(view->minimumWidth(), view->minimumSizeHint().width()));
    }
    return width + std::max(0, shown - 1) * (withTitles ? spacing : compactSpacing);
}

int CommandRow::widthWithTitles() const { return measure(true); }
int CommandRow::widthWithoutTitles() const { return measure(false); }

QSize CommandRow::sizeHint() const { return QSize(widthWithTitles(), QWidget::sizeHint().height()); }
QSize CommandRow::minimumSizeHint() const { return QSize(widthWithoutTitles(), QWidget::minimumSizeHint().height()); }

void CommandRow::fit() { setCompact(width() < widthWithTitles()); }

void CommandRow::setCompact(bool on) {
    if (compact == on) return;
    compact = on;
    for (QWidget* view : views) {
        FlatButton* button = titledButton(view);
        if (!button) continue;
        button->setTitleShown(!on);
        // A button known by its title alone says it when the pointer rests on it.
        const QString name = commandName(button->title());
        if (on && button->toolTip().isEmpty()) button->setToolTip(name);
        else if (!on && button->toolTip() == name) button->setToolTip(QString());
    }
    row->setSpacing(on ? compactSpacing : spacing);
}

bool CommandRow::event(QEvent* event) {
    // A button shown, hidden or retitled (the phone buttons, "Unpin") changes what fits.
    if (event->type() == QEvent::LayoutRequest) fit();
    return QWidget::event(event);
}

void CommandRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}
