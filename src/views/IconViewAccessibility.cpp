// Accessibility of the icon canvas: the tiles as rows of a list, selecting and pressing them.
#include "views/IconViewAccessibility.h"

#include <QLineEdit>
#include <QWindow>

#include "views/ExplorerIconView.h"

namespace {

// Fields are looked up among direct children only. childCount, child and indexOfChild all number
// the fields by their place in this list, after the last tile, so the three must go on sharing it.
QList<QLineEdit*> textFields(const QWidget* canvas) {
    return canvas->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
}

// Matches the name in the canvas's meta-object, so renaming the class without changing this string
// would leave the canvas with Qt's plain widget interface. Null leaves the object to the other
// factories.
QAccessibleInterface* canvasInterfaceFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ExplorerIconCanvas") && object && object->isWidgetType())
        return new ExplorerIconCanvasAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// The element of one tile, made and registered the first time it is asked for.
QAccessibleInterface* tileElement(ExplorerIconCanvas* canvas, int index) {
    // The map holds Qt's ids, not pointers. An id whose interface Qt no longer knows yields null
    // here, and the code below makes a new element and overwrites the entry.
    if (const auto found = canvas->accessibleItems.constFind(index); found != canvas->accessibleItems.constEnd())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found)) return known;
    auto* element = new ExplorerIconAccessibilityItem(canvas, index);
    // Registering hands the element to Qt's cache. It has no QObject whose end could remove it, so
    // forgetAccessibleItems has to delete it by this id.
    canvas->accessibleItems.insert(index, QAccessible::registerAccessibleInterface(element));
    return element;
}

}  // namespace

void installIconViewAccessibility() {
    // A local static is initialised on the first call alone, so later calls do not add the factory
    // a second time.
    static const bool installed = [] {
        QAccessible::installFactory(canvasInterfaceFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// The ids are needed to delete the elements, so the map is cleared last. Pointers obtained from
// tileElement are dangling after this call; the next request for a tile builds a fresh element.
void forgetAccessibleItems(ExplorerIconCanvas* canvas) {
    for (const unsigned id : std::as_const(canvas->accessibleItems)) QAccessible::deleteAccessibleInterface(id);
    canvas->accessibleItems.clear();
}

// ---------------------------------------------------------------- canvas side

QString ExplorerIconCanvas::accessibilityName(int index) const {
    // An element can outlive the listing it was made for, so its index may lie past the end.
    if (index < 0 || index >= entries.size()) return {};
    return entries[index].name();
}

// state() takes an empty answer to mean that the tile is no longer listed.
QString ExplorerIconCanvas::accessibilityPath(int index) const {
    if (index < 0 || index >= entries.size()) return {};
    return entries[index].url.path();
}

bool ExplorerIconCanvas::accessibilitySelected(int index) const { return selection.count(index) > 0; }

QRect ExplorerIconCanvas::accessibilityItemFrame(int index) const {
    // Without a native window the canvas has no place on the screen yet, so the frame is empty.
    if (index < 0 || index >= entries.size() || !window()->windowHandle()) return {};
    // Rounds outwards so that the whole tile is covered: a left edge of 10.4 and a right edge of
    // 30.7 become 10 and 31.
    const QRect frame = itemFrame(index).toAlignedRect();
    return QRect(mapToGlobal(frame.topLeft()), frame.size());
}

bool ExplorerIconCanvas::accessibilitySelect(int index) {
    if (index < 0 || index >= entries.size()) return false;
    setFocus(Qt::OtherFocusReason);
    // The anchor follows the selected tile, so a later Shift range starts from here.
    anchorIndex = index;
    commitSelection({index}, index);
    scrollToItem(index);
    return true;
}

// Works on a copy and commits the result: from {1, 4}, adding 2 commits {1, 2, 4} and removing 4
// commits {1}. The tile becomes anchor and focus even when it is taken out, but the canvas scrolls
// only to a tile that is put in.
void ExplorerIconCanvas::accessibilitySetSelected(bool selected, int index) {
    if (index < 0 || index >= entries.size()) return;
    IndexSet changed = selection;
    if (selected) changed.insert(index);
    else changed.erase(index);
    anchorIndex = index;
    controlFocusMode = false;
    commitSelection(changed, index);
    if (selected) scrollToItem(index);
}

// ---------------------------------------------------------------- tile element

ExplorerIconAccessibilityItem::ExplorerIconAccessibilityItem(ExplorerIconCanvas* canvas, int index)
    : canvas(canvas), index(index) {}

// The canvas pointer is a QPointer, which turns null when the canvas is destroyed, so an element
// kept by a client does nothing afterwards.
void ExplorerIconAccessibilityItem::setSelected(bool selected) {
    if (canvas) canvas->accessibilitySetSelected(selected, index);
}

bool ExplorerIconAccessibilityItem::press() { return canvas && canvas->accessibilitySelect(index); }

QWindow* ExplorerIconAccessibilityItem::window() const {
    return canvas ? canvas->window()->windowHandle() : nullptr;
}

// Finds the canvas's interface, or has it made through the installed factory.
QAccessibleInterface* ExplorerIconAccessibilityItem::parent() const {
    return canvas ? QAccessible::queryAccessibleInterface(canvas.data()) : nullptr;
}

QString ExplorerIconAccessibilityItem::text(QAccessible::Text kind) const {
    if (!canvas) return {};
    switch (kind) {
    case QAccessible::Name: return canvas->accessibilityName(index);
    case QAccessible::Help:
    case QAccessible::Description: return canvas->accessibilityPath(index);
    default: return {};
    }
}

QRect ExplorerIconAccessibilityItem::rect() const { return canvas ? canvas->accessibilityItemFrame(index) : QRect(); }

QAccessible::State ExplorerIconAccessibilityItem::state() const {
    QAccessible::State state;
    // An index outside the listing has an empty path, which makes the tile disabled and neither
    // selectable nor focusable.
    const bool listed = canvas && !canvas->accessibilityPath(index).isEmpty();
    state.disabled = !listed;
    state.selectable = listed;
    state.selected = canvas && canvas->accessibilitySelected(index);
    state.focusable = listed;
    // The canvas remembers its focus tile while another widget has the keyboard, hence the check
    // of both.
    state.focused = listed && canvas->focusIndex == index && canvas->hasFocus();
    return state;
}

void* ExplorerIconAccessibilityItem::interface_cast(QAccessible::InterfaceType type) {
    // The action base lies at its own offset within the object, and the cast to void* loses the
    // type, so the pointer must be adjusted to that base first.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

QStringList ExplorerIconAccessibilityItem::actionNames() const {
    if (!canvas) return {};
    return {pressAction(), toggleAction()};
}

// With {1, 4} selected, press on tile 4 leaves {4}, while toggle leaves {1}. Other action names
// are ignored.
void ExplorerIconAccessibilityItem::doAction(const QString& actionName) {
    if (actionName == pressAction()) press();
    else if (actionName == toggleAction() && canvas) setSelected(!canvas->accessibilitySelected(index));
}

// ---------------------------------------------------------------- canvas element

ExplorerIconCanvasAccessible::ExplorerIconCanvasAccessible(QWidget* canvas)
    : QAccessibleWidget(canvas, QAccessible::List) {}

// The cast relies on canvasInterfaceFactory, which creates this interface only for that class.
ExplorerIconCanvas* ExplorerIconCanvasAccessible::canvas() const { return static_cast<ExplorerIconCanvas*>(widget()); }

QString ExplorerIconCanvasAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name) return QStringLiteral("Files");
    return QAccessibleWidget::text(kind);
}

int ExplorerIconCanvasAccessible::childCount() const {
    return int(canvas()->entries.size() + textFields(canvas()).size());
}

// Tiles take the first indexes and fields follow: with 5 entries and one open field, child(4) is
// the last tile, child(5) the field and child(6) null.
QAccessibleInterface* ExplorerIconCanvasAccessible::child(int index) const {
    ExplorerIconCanvas* shown = canvas();
    const int tiles = int(shown->entries.size());
    if (index < 0) return nullptr;
    if (index < tiles) return tileElement(shown, index);
    const QList<QLineEdit*> fields = textFields(shown);
    if (index - tiles < fields.size()) return QAccessible::queryAccessibleInterface(fields[index - tiles]);
    return nullptr;
}

// The inverse of child(). A tile element of another canvas, or one whose index has left the
// listing, is no child and gives -1.
int ExplorerIconCanvasAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    if (const auto* tile = dynamic_cast<const ExplorerIconAccessibilityItem*>(child))
        return tile->canvas == canvas() && tile->index < canvas()->entries.size() ? tile->index : -1;
    // Anything but a line edit casts to null, which the list does not contain, so it ends as -1
    // too.
    const int field = int(textFields(canvas()).indexOf(qobject_cast<QLineEdit*>(child->object())));
    return field < 0 ? -1 : int(canvas()->entries.size()) + field;
}

QAccessibleInterface* ExplorerIconCanvasAccessible::childAt(int x, int y) const {
    ExplorerIconCanvas* shown = canvas();
    const QPoint local = shown->mapFromGlobal(QPoint(x, y));
    // Fields come before tiles because they lie on top of them. Their geometry is relative to the
    // canvas, their direct parent, and so compares with the mapped point.
    for (QLineEdit* field : textFields(shown))
        if (field->isVisible() && field->geometry().contains(local)) return QAccessible::queryAccessibleInterface(field);
    if (const std::optional<int> index = shown->item(local)) return tileElement(shown, *index);
    return nullptr;
}

QList<QAccessibleInterface*> ExplorerIconCanvasAccessible::selectedChildren() const {
    QList<QAccessibleInterface*> chosen;
    for (const int index : canvas()->selection)
        if (index < canvas()->entries.size()) chosen.append(tileElement(canvas(), index));
    return chosen;
}
