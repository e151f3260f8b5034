/*
 * Lays widgets out in a row and takes titles off its buttons, starting from the right, until the
 * row fits its width. A resize or a layout request leads to fit(), which tries drop counts with
 * measure() and hands the first that fits to apply(). Both read dropOrder(), so a count stands for
 * the same buttons in each. The size hints come from the same measuring.
 */
#include "chrome/CommandRow.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

#include "chrome/FlatButton.h"

namespace {

// The part of a title that names the command: "Sort  ⌄" is "Sort".
QString commandName(const QString& title) { return QString(title).remove(QChar(0x2304)).trimmed(); }

// Only a button with both a title and an icon qualifies: without an icon there would be no symbol
// left to show once the title went.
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

QList<FlatButton*> CommandRow::dropOrder() const {
    QList<FlatButton*> order;
    for (auto view = views.crbegin(); view != views.crend(); ++view)
        if (FlatButton* button = titledButton(*view); button && !button->isHidden()) order.append(button);
    return order;
}

int CommandRow::measure(int droppedCount, int gap) const {
    const QList<FlatButton*> order = dropOrder();
    const QList<FlatButton*> symbolsOnly = order.mid(0, droppedCount);
    int width = 2 * margin;
    int shown = 0;
    for (QWidget* view : views) {
        if (view->isHidden()) continue;
        ++shown;
        if (FlatButton* button = titledButton(view)) {
            width += symbolsOnly.contains(button) ? FlatButton::symbolOnlyWidth : button->titledWidth();
            continue;
        }
        // Fixed controls count at their width, the spacer at nothing.
        width += std::max({0, view->minimumWidth(), view->minimumSizeHint().width()});
    }
    // With a margin of 16, a gap of 8 and three views in sight this is 32 + 16 plus their widths;
    // the max keeps a row with none in sight from subtracting a gap.
    return width + std::max(0, shown - 1) * gap;
}

int CommandRow::widthWithTitles() const { return measure(0, spacing); }
int CommandRow::widthWithoutTitles() const { return measure(int(dropOrder().size()), compactSpacing); }

QSize CommandRow::sizeHint() const { return QSize(widthWithTitles(), QWidget::sizeHint().height()); }
QSize CommandRow::minimumSizeHint() const { return QSize(widthWithoutTitles(), QWidget::minimumSizeHint().height()); }

void CommandRow::fit() {
    const int titled = int(dropOrder().size());
    // Counting starts from zero each time, so titles return when there is room; even with all of
    // them gone the normal gap is tried before the compact one.
    for (int count = 0; count <= titled; ++count)
        if (measure(count, spacing) <= width()) {
            apply(count, spacing);
            return;
        }
    apply(titled, compactSpacing);
}

void CommandRow::apply(int droppedCount, int gap) {
    const QList<FlatButton*> order = dropOrder();
    dropped = droppedCount;
    for (int k = 0; k < order.size(); ++k) {
        FlatButton* button = order[k];
        const bool symbolOnly = k < droppedCount;
        if (button->titleShown() != symbolOnly) continue;
        button->setTitleShown(!symbolOnly);
        // A button known by its title alone says it when the pointer rests on it.
        const QString name = commandName(button->title());
        if (symbolOnly && button->toolTip().isEmpty()) button->setToolTip(name);
        else if (!symbolOnly && button->toolTip() == name) button->setToolTip(QString());
    }
    // setSpacing() posts a layout request, which event() answers with fit(); setting an unchanged
    // gap again would keep that going round.
    if (row->spacing() != gap) row->setSpacing(gap);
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
