// The properties window and the building side of its controller: the window with its keys,
// the rows of its two tabs, and the explorer window's list of open properties windows.
#include "panels/PropertiesWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "chrome/BusyIndicator.h"
#include "chrome/ControlBuilders.h"
#include "chrome/DialogKeys.h"
#include "chrome/PushButton.h"
#include "chrome/GlassChrome.h"
#include "chrome/Palette.h"
#include "chrome/Symbols.h"
#include "explorer/Entry.h"
#include "explorer/Explorer.h"
#include "explorer/FileIcons.h"
#include "panels/PropertiesTexts.h"
#include "platform/Dispatch.h"
#include "platform/ModifierKeys.h"
#include "platform/NativePath.h"

// Values and the header name use this lighter grey; row labels, the note and the status line use
// the darker one below.
const QColor PropertiesWindowController::foreground = QColor::fromRgbF(0.91f, 0.91f, 0.91f);
const QColor PropertiesWindowController::secondary = QColor::fromRgbF(0.63f, 0.63f, 0.63f);

namespace {

QColor white(qreal alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// X11 and Wayland key codes of the Tab, 1 and 2 keys: the keys are matched where they sit on
// the keyboard, whatever the layout prints on them.
constexpr quint32 tabScanCode = 23;
constexpr quint32 oneScanCode = 10;
constexpr quint32 twoScanCode = 11;

// The rounded, faintly lit box the two tabs share.
class TabBox : public QWidget {
public:
    TabBox() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp
        // and inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ExplorerCorners::surface, ExplorerCorners::surface);
        painter.fillPath(path, white(0.045));
        painter.setPen(QPen(white(0.075), 1));
        painter.drawPath(path);
    }
};

// Both bars are off, yet the wheel still scrolls. The page follows the viewport's width, so long
// values wrap instead of running out of sight, and the unfilled viewport lets the box behind show
// through. The caller's layout takes ownership.
QScrollArea* makeTabScroll() {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

// ---------------------------------------------------------------- keys

std::optional<int> propertiesTabShortcutTarget(const QKeyEvent& event, int selected, int count) {
    // Both events of one key stroke are answered alike, so the override can claim the key and the
    // press can act on it.
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return std::nullopt;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Refusing a count of zero also protects the remainder below.
    if (count <= 0 || (modifiers & Qt::AltModifier)) return std::nullopt;
    if (!ctrlHeld(modifiers)) return std::nullopt;
    const int key = event.key();
    const quint32 scanCode = event.nativeScanCode();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || scanCode == tabScanCode) {
        // Shift+Tab may arrive as Backtab or as Tab with Shift held, depending on the platform;
        // both mean backward.
        const bool backward = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        // Going back adds count - 1 so that the sum never turns negative: with three tabs, from 0
        // it is (0 + 2) % 3 = 2. Forward from 2 it is 3 % 3 = 0.
        return (selected + (backward ? count - 1 : 1)) % count;
    }
    // Checked only after the Tab branch, where Shift gives the direction; with a digit it makes a
    // different shortcut.
    if (modifiers & Qt::ShiftModifier) return std::nullopt;
    if (key == Qt::Key_1 || scanCode == oneScanCode) return 0;
    // The answer is used as a tab index, so the second tab must exist.
    if ((key == Qt::Key_2 || scanCode == twoScanCode) && count > 1) return 1;
    return std::nullopt;
}

PropertiesWindow::PropertiesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    // Asked before the focused view, as a key monitor of the window would be.
    qApp->installEventFilter(this);
}

// Installed on the application, this sees the events of every window, so it first lets through all
// but key events for widgets of this window. Tab shortcuts are tried first, then plain Enter.
// Returning true keeps the event from the focused widget, false leaves it untouched.
bool PropertiesWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    // The application also delivers events to objects that are not widgets, so the type is checked
    // before the cast. A dialog opened over this window is a window of its own and keeps its keys.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press = event->type() == QEvent::KeyPress;
    // Enter on the number pad carries the keypad modifier; without this mask it would not count as
    // unmodified.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (handleTabShortcut && handleTabShortcut(key)) return true;
    // Escape and Ctrl+W close it as they close every secondary window (closeOnDialogKeys).
    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
    if (!enter || !defaultButton) return false;
    // An accepted override is followed by the ordinary key press, which comes back through this
    // filter and does the click.
    if (!press) {
        // Keep window-wide shortcuts elsewhere from taking the key first.
        event->accept();
        return true;
    }
    defaultButton->click();
    return true;
}

// The title bar's button, the closing keys and the controller's close() all meet here, so the
// controller needs to listen to one signal only.
void PropertiesWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    Q_EMIT closing();
}

// ---------------------------------------------------------------- parts

PropertiesDocument::PropertiesDocument(QWidget* parent) : QWidget(parent), column(new QVBoxLayout(this)) {
    column->setContentsMargins(20, 20, 20, 22);
    column->setSpacing(14);
    column->addStretch(1);  // rows start at the top
}

// A read-only text the user can select and copy from, as high as its wrapped lines. It never
// scrolls by bars; fit() adapts the height whenever the text, the line limit or the width changes.
PropertiesText::PropertiesText(const QString& text, int pixelSize, const QColor& colour, QWidget* parent)
    : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Paths often have no spaces, so a line may break inside a word when no word boundary fits.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Click focus keeps the Tab key from stopping at every value.
    setFocusPolicy(Qt::ClickFocus);
    setFont(systemFont(pixelSize));
    // Without the margin the document's height is exactly that of its lines, which fit() uses as
    // the widget's height.
    document()->setDocumentMargin(0);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, colour);
    colours.setColor(QPalette::Highlight, accent.darker(160));
    colours.setColor(QPalette::HighlightedText, ink);
    setPalette(colours);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes last because fit() measures with the font, margin and wrapping set above.
    setText(text);
}

// The whole text is kept apart because the document may hold only a shortened form of it.
void PropertiesText::setText(const QString& text) {
    fullText = text;
    setPlainText(text);
    fit();
}

// A limit of zero or less turns shortening off. The whole text is put back first, so that a higher
// limit can show more of it again.
void PropertiesText::setMaximumLines(int lines) {
    maximumLines = lines;
    setPlainText(fullText);
    fit();
}

// Counts lines after wrapping, not paragraphs: one long path wrapped over three lines counts as
// three.
int PropertiesText::lineCount() const {
    document()->size();  // lays the text out
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (block.layout()) lines += block.layout()->lineCount();
    return lines;
}

void PropertiesText::fit() {
    if (maximumLines > 0 && lineCount() > maximumLines) {
        const QFontMetrics metrics(font());
        const int width = std::max(1, viewport()->width());
        // Wrapping leaves line ends unfilled, so a text of the full budget may still need a line
        // too many. The budget shrinks until it fits: at a width of 400 and two lines it starts at
        // 800 and goes down by 50, so the first try is 750 pixels. Each try elides the whole text
        // anew, in the middle, which keeps both the start and the extension of a name.
        int budget = width * maximumLines;
        while (budget > 0 && lineCount() > maximumLines) {
            budget -= std::max(8, width / 8);
            setPlainText(metrics.elidedText(fullText, Qt::ElideMiddle, std::max(budget, 0)));
        }
    }
    const int height = int(std::ceil(document()->size().height()));
    // Set only when it differs, since a new height brings on another resize event and with it
    // another call of fit().
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

void PropertiesText::resizeEvent(QResizeEvent* event) {
    const int oldWidth = viewport()->width();
    QTextEdit::resizeEvent(event);
    // A resize that changes no width and finds the text exactly as high as the widget leaves
    // nothing to do. This is also where the events caused by fit() itself come to rest.
    if (viewport()->width() == oldWidth && document()->size().height() == height()) return;
    // A wider window may have room for the whole of a shortened text again.
    if (maximumLines > 0) setPlainText(fullText);
    fit();
}

// The height is the one fit() has fixed; the width is small because the row's layout stretches the
// text anyway.
QSize PropertiesText::sizeHint() const { return QSize(60, height()); }

QSize PropertiesText::minimumSizeHint() const { return QSize(20, height()); }

PropertiesTabSwitch::PropertiesTabSwitch(const QStringList& labels, int segmentWidth, QWidget* parent)
    : QWidget(parent), labels(labels), segmentWidth(segmentWidth) {
    setFocusPolicy(Qt::StrongFocus);
    // Needs the labels and the segment width, which the initialiser list has set by now.
    setFixedSize(sizeHint());
    setFont(systemFont(12));
    setAccessibleName(labels.join(QStringLiteral(", ")));
}

// Changes only the marking and emits nothing. Code that calls this must show the matching page
// itself, while a mouse press announces it through activated().
void PropertiesTabSwitch::setSelectedSegment(int segment) {
    if (segment < 0 || segment >= segmentCount() || segment == selected) return;
    selected = segment;
    update();
}

// Two pixels of border on each side make up the 4: two labels of 98 give 200 by 26. Painting and
// hit testing use the same offset of 2.
QSize PropertiesTabSwitch::sizeHint() const { return QSize(segmentWidth * int(labels.size()) + 4, 26); }

void PropertiesTabSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 7, 7);
    painter.fillPath(outline, white(0.05));
    // The accent outline is the only sign of keyboard focus.
    painter.setPen(QPen(hasFocus() ? accent : white(0.12), 1));
    painter.drawPath(outline);
    for (int segment = 0; segment < segmentCount(); ++segment) {
        const QRectF area(2 + segment * segmentWidth, 2, segmentWidth, height() - 4);
        if (segment == selected) {
            QPainterPath fill;
            fill.addRoundedRect(area, 5, 5);
            painter.fillPath(fill, white(0.16));
        }
        painter.setPen(segment == selected ? ink : muted);
        painter.drawText(area, Qt::AlignCenter, labels[segment]);
    }
}

void PropertiesTabSwitch::mousePressEvent(QMouseEvent* event) {
    // With segments of 98, a press at x = 150 gives 148 / 98, so segment 1. The left border
    // truncates to 0 and belongs to the first segment; the right border gives 2 and is refused
    // below.
    const int segment = int((event->position().x() - 2) / segmentWidth);
    if (segment < 0 || segment >= segmentCount()) return;
    setSelectedSegment(segment);
    Q_EMIT activated();
}

// ---------------------------------------------------------------- controller: building

PropertiesWindowController::PropertiesWindowController(const QList<QUrl>& given, QObject* parent)
    : QObject(parent), scanQueue(std::make_unique<Dispatch::SerialQueue>()),
      windowView(std::make_unique<PropertiesWindow>()) {
    QSet<QByteArray> seen;
    for (const QUrl& url : given) {
        // Duplicates are found by their standardized, encoded form, and the first of each keeps
        // its place. The title, header and rows all count what is left, so this must come before
        // anything is built.
        const QUrl standardized = standardizedItemURL(url);
        if (seen.contains(standardized.toEncoded())) continue;
        seen.insert(standardized.toEncoded());
        urls.append(standardized);
    }

    PropertiesWindow* shown = window();
    shown->setWindowTitle(PropertiesTexts::windowTitle(urls));
    shown->resize(550, 680);
    shown->setMinimumSize(490, 480);
    buildInterface();
    styleExplorerAuxiliaryWindow(shown, TitleBandButtons::minimizeAndClose);
    addCornerSizeGrip(shown);
    closeOnDialogKeys(shown);

    // The window holds this handler, so it must not rely on the controller being alive: once that
    // is gone, the weak pointer is null and the key is left alone.
    QPointer<PropertiesWindowController> weak(this);
    shown->handleTabShortcut = [weak](QKeyEvent* event) { return weak ? weak->handlePropertiesTabShortcut(event) : false; };
    connect(shown, &PropertiesWindow::closing, this, &PropertiesWindowController::windowWillClose);
    // Started last, when the rows, the icon label and the status line exist.
    beginReading();
}

void PropertiesWindowController::showWindow() {
    PropertiesWindow* shown = window();
    shown->show();
    // Centred on the screen of the window that asked, once it is on screen.
    centreOnScreen(shown, qobject_cast<QWidget*>(parent()));
    // Calling this for a window that is already open brings it to the front.
    shown->raise();
    shown->activateWindow();
}

// Both ways end in windowWillClose: a visible window gets there through its close event and the
// closing signal, a hidden one directly.
void PropertiesWindowController::close() {
    if (window()->isVisible()) window()->close();
    else windowWillClose();
}

// The flag decides the class: a PropertiesText when selectable, otherwise a QLabel. row() and the
// footer cast the result on that promise, so a change here must be matched there.
QWidget* PropertiesWindowController::text(const QString& string, int size, const QColor& colour, bool selectable) {
    if (selectable) return new PropertiesText(string, size, colour);
    auto* label = new QLabel(string);
    // Text that looks like markup is shown as it stands.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(systemFont(size));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

QWidget* PropertiesWindowController::row(const QString& label, const QString& key, const QString& value) {
    auto* container = new QWidget;
    container->setMinimumHeight(19);
    auto* line = new QHBoxLayout(container);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    QWidget* name = text(label, 12, secondary, false);
    // One width for all labels lines the values up in a column.
    name->setFixedWidth(105);
    auto* shown = static_cast<PropertiesText*>(text(value, 12, foreground, true));
    shown->setAccessibleName(label);
    // The key is how the value is found again later, so each row of both tabs needs its own; a
    // repeated key would replace the earlier row.
    fields.insert(key, shown);
    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(shown, 1, Qt::AlignTop);
    return container;
}

QWidget* PropertiesWindowController::divider() { return separator(); }

// The scroll area takes ownership of the page.
PropertiesDocument* PropertiesWindowController::document(QScrollArea* scroll) {
    auto* page = new PropertiesDocument;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    return page;
}

// Relies on the stretch being the last entry: the first row finds a count of 1 and goes in at 0,
// the second a count of 2 and goes in at 1.
void PropertiesWindowController::append(QWidget* view, PropertiesDocument* to) {
    // Before the closing stretch, so the rows stay at the top.
    to->stack()->insertWidget(to->stack()->count() - 1, view);
}

// Widgets are made without a parent and get one when a layout already set on a widget, or the
// window's own layout at the end, takes them in. It reads the list of items, which must be final.
void PropertiesWindowController::buildInterface() {
    PropertiesWindow* shown = window();

    // Header: the item's icon and name.
    auto* header = new QWidget;
    header->setFixedHeight(56);
    auto* icon = new QLabel;
    icon->setFixedSize(42, 42);
    icon->setAlignment(Qt::AlignCenter);
    if (urls.size() == 1) {
        // Which icon depends on what the item is, which its volume tells when it answers: drawn
        // with the facts (showItemIcon).
        itemIcon = icon;
    } else {
        icon->setPixmap(symbol(QStringLiteral("doc.on.doc.fill")).pixmap(QSize(42, 42), shown->devicePixelRatioF()));
        icon->setAccessibleName(QStringLiteral("Multiple items"));
    }
    auto* name = new PropertiesText(PropertiesTexts::headerName(urls), 17, foreground);
    // The heavier font is wider, so it must be set before the line limit, which measures the text.
    name->setFont(systemFont(17, QFont::DemiBold));
    name->setMaximumLines(2);
    // The header may be shortened to two lines; the tooltip gives the full paths.
    setPlainToolTip(name, PropertiesTexts::pathLines(urls));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(16);
    headerRow->addWidget(icon, 0, Qt::AlignVCenter);
    headerRow->addWidget(name, 1, Qt::AlignVCenter);

    // The order of these labels is the numbering selectTab() and the keyboard shortcuts use: 0 is
    // General, 1 is Details.
    tabs = new PropertiesTabSwitch({QStringLiteral("General"), QStringLiteral("Details")}, 98);
    connect(tabs, &PropertiesTabSwitch::activated, this, &PropertiesWindowController::selectTab);

    auto* box = new TabBox;
    generalScroll = makeTabScroll();
    detailsScroll = makeTabScroll();
    auto* boxLayout = new QVBoxLayout(box);
    // The margin of one pixel keeps the pages off the outline the box paints.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->setSpacing(0);
    boxLayout->addWidget(generalScroll);
    boxLayout->addWidget(detailsScroll);
    detailsScroll->hide();

    PropertiesDocument* general = document(generalScroll);
    append(row(QStringLiteral("Type"), QStringLiteral("type")), general);
    append(row(QStringLiteral("Opens with"), QStringLiteral("opens")), general);
    append(divider(), general);
    append(row(QStringLiteral("Location"), QStringLiteral("location")), general);
    // The totals come from a walk that may take long, so these rows start with a word for work in
    // progress.
    append(row(QStringLiteral("Size"), QStringLiteral("size"), QStringLiteral("Calculating\u2026")), general);
    append(row(QStringLiteral("Size on disk"), QStringLiteral("allocated"), QStringLiteral("Calculating\u2026")), general);
    append(row(QStringLiteral("Contains"), QStringLiteral("contains"), QStringLiteral("Counting\u2026")), general);
    append(divider(), general);
    append(row(QStringLiteral("Created"), QStringLiteral("created")), general);
    append(row(QStringLiteral("Modified"), QStringLiteral("modified")), general);
    append(row(QStringLiteral("Accessed"), QStringLiteral("accessed")), general);
    append(divider(), general);
    append(row(QStringLiteral("Access"), QStringLiteral("access")), general);
    append(row(QStringLiteral("Attributes"), QStringLiteral("attributes")), general);

    PropertiesDocument* details = document(detailsScroll);
    // Known from the list of items alone, so it is filled in at once.
    append(row(QStringLiteral("Full path"), QStringLiteral("path"), PropertiesTexts::pathLines(urls)), details);
    append(row(QStringLiteral("Owner"), QStringLiteral("owner")), details);
    append(row(QStringLiteral("Group"), QStringLiteral("group")), details);
    append(row(QStringLiteral("Permissions"), QStringLiteral("permissions")), details);
    append(row(QStringLiteral("Link target"), QStringLiteral("target")), details);
    append(divider(), details);
    append(text(PropertiesTexts::note(), 11, secondary, false), details);

    // Footer: the scan's spinner and status, and Close.
    auto* footer = new QWidget;
    footer->setFixedHeight(38);
    progress = new BusyIndicator(BusyIndicator::Look::spokes);
    progress->setFixedSize(16, 16);
    scanStatus = static_cast<QLabel*>(text(QStringLiteral("Calculating folder size\u2026"), 11, secondary, false));
    // Room for two lines, so that a long status wraps without outgrowing the footer's fixed
    // height.
    scanStatus->setMaximumHeight(2 * scanStatus->fontMetrics().lineSpacing() + 2);
    QPushButton* closeButton = pushButton(QStringLiteral("Close"));
    closeButton->setFixedWidth(88);
    connect(closeButton, &QPushButton::clicked, this, &PropertiesWindowController::closeProperties);
    // Enter clicks this button through the window's event filter.
    shown->defaultButton = closeButton;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->setSpacing(0);
    footerRow->addWidget(progress, 0, Qt::AlignVCenter);
    footerRow->addSpacing(9);
    footerRow->addWidget(scanStatus, 1, Qt::AlignVCenter);
    footerRow->addSpacing(14);
    footerRow->addWidget(closeButton, 0, Qt::AlignVCenter);

    auto* content = new QVBoxLayout(shown);
    content->setContentsMargins(0, 18, 0, 13);
    content->setSpacing(0);
    // The stretch goes to the column as well as to the line, so the tab box, the only view given
    // one, takes all the spare height while header and footer keep theirs.
    const auto inset = [content](QWidget* view, int leading, int trailing, int stretch = 0) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(leading, 0, trailing, 0);
        line->addWidget(view, stretch);
        content->addLayout(line, stretch);
    };
    inset(header, 24, 24);
    content->addSpacing(15);
    auto* tabLine = new QHBoxLayout;
    tabLine->setContentsMargins(24, 0, 0, 0);
    tabLine->addWidget(tabs);
    // The spare width goes to the right of the switch, which keeps it at the left edge.
    tabLine->addStretch(1);
    content->addLayout(tabLine);
    content->addSpacing(14);
    inset(box, 20, 20, 1);
    content->addSpacing(12);
    inset(footer, 22, 22);
}

void PropertiesWindowController::showItemIcon(const std::optional<FileFacts>& facts) {
    // The facts may arrive after the window has closed. With several items the header has its
    // fixed symbol and itemIcon is not set here.
    if (windowClosed || !itemIcon || urls.size() != 1) return;
    const QUrl& url = urls.first();
    // The root folder is the computer's own disk, as the navigation pane shows it.
    const QIcon image = nativePath(url) == "/" ? symbol(QStringLiteral("internaldrive"))
                                               : iconForEntry(Entry(url, facts, displayText(nativeName(url))));
    const qreal ratio = window()->devicePixelRatioF();
    QPixmap pixmap = image.pixmap(QSize(42, 42), ratio);
    // A theme without large sizes answers with a small picture; the header wants 42 points.
    if (!pixmap.isNull() && pixmap.deviceIndependentSize().width() < 42) {
        // Scaling works in pixels, hence the ratio: on a screen with ratio 2 the target is 84 by
        // 84 pixels, and tagging the result with that ratio makes it 42 points again.
        pixmap = pixmap.scaled(QSize(42, 42) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
    }
    itemIcon->setPixmap(pixmap);
}

// Reads the switch, so the segment must be selected before this is called.
void PropertiesWindowController::selectTab() {
    generalScroll->setHidden(tabs->selectedSegment() != 0);
    detailsScroll->setHidden(tabs->selectedSegment() != 1);
}

bool PropertiesWindowController::handlePropertiesTabShortcut(QKeyEvent* event) {
    const std::optional<int> target = propertiesTabShortcutTarget(*event, tabs->selectedSegment(), tabs->segmentCount());
    // False lets the window's event filter go on to its check for Enter.
    if (!target) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The press that follows is ours: no shortcut elsewhere may take it.
        event->accept();
        return true;
    }
    // Selecting by code emits no signal, so the page is switched by hand on the next line.
    tabs->setSelectedSegment(*target);
    selectTab();
    tabs->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void PropertiesWindowController::closeProperties() { close(); }

// ---------------------------------------------------------------- the explorer window's list

void Explorer::closePropertiesWindows() {
    // Each close reports back through onClose, which takes the window off the list.
    const QList<QPointer<PropertiesWindowController>> open = propertiesWindows;
    // Runs over a copy because the list changes under each close. A controller may also be gone by
    // its turn, which its guarded pointer shows as null.
    for (const QPointer<PropertiesWindowController>& controller : open)
        if (controller) controller->close();
    // Entries whose controller no longer exists get no close to take them off, so they are dropped
    // here.
    propertiesWindows.clear();
}
