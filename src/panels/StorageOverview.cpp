// The storage overview window and the explorer window's Storage button.
#include "panels/StorageOverview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSizeGrip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "chrome/ControlBuilders.h"
#include "chrome/DialogKeys.h"
#include "chrome/GlassChrome.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/ByteCount.h"
#include "explorer/CountText.h"
#include "explorer/Explorer.h"
#include "chrome/PushButton.h"
#include "platform/Dispatch.h"
#include "platform/NativePath.h"
#include "platform/Volumes.h"

namespace {

// The platform's blue, which tints the drive symbols.
const QColor systemBlue(10, 132, 255);

// A card's rounded, faintly lit backdrop.
class StorageCard : public QWidget {
public:
    // Keeps a style sheet's background off the card, since paintEvent draws the whole backdrop
    // itself.
    StorageCard() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        // White at 5.5 percent lightens whatever lies beneath, and nothing is painted outside the
        // path, so the corners stay see-through.
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.055));
    }
};

}  // namespace

// Turns a volume's figures into its card's wording. The percentage is used over used plus free,
// not over the total: with 300 used, 500 free and a total of 1000 the bar stands at 37.5 and the
// text says 37%.
StorageCardTexts storageCardTexts(const StorageVolume& volume) {
    StorageCardTexts texts;
    const std::optional<qint64> used = volume.used();
    const std::optional<double> fraction = volume.usedFraction();
    // Past this check every optional below can be dereferenced. A volume without usable figures
    // keeps an empty bar (barValue 0) and no barLabel.
    if (!volume.total || *volume.total <= 0 || !volume.free || !used || !fraction) {
        texts.detail = QStringLiteral("Storage information unavailable");
        return texts;
    }
    texts.barValue = std::min(100.0, *fraction * 100.0);
    // Cutting off instead of rounding means 99.9 reads as 99%, so 100% appears only when the bar
    // is completely full.
    const int percent = int(std::trunc(texts.barValue));
    texts.detail = QString::number(percent) + QStringLiteral("% used  \u2022  ") + formatByteCount(*used) +
                   QStringLiteral(" used  \u2022  ") + formatByteCount(*volume.free) + QStringLiteral(" free  \u2022  ") +
                   formatByteCount(*volume.total) + QStringLiteral(" total");
    texts.barLabel = volume.name + QStringLiteral(": ") + QString::number(percent) + QStringLiteral(" percent used");
    return texts;
}

// Being remote outranks the disk kind: a volume that is not local gets the network symbol whatever
// internalDisk says.
QString storageSymbolName(const StorageVolume& volume) {
    if (!volume.local) return QStringLiteral("network");
    return volume.internalDisk ? QStringLiteral("internaldrive") : QStringLiteral("externaldrive");
}

// ---- StorageOpenButton ----

StorageOpenButton::StorageOpenButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    // Clicks go through invoke, which looks the handler up at that moment, so it may be set or
    // replaced after construction.
    connect(this, &QPushButton::clicked, this, &StorageOpenButton::invoke);
}

void StorageOpenButton::invoke() {
    // Calling an empty std::function throws, so a button without a handler does nothing.
    if (handler) handler();
}

// ---- StorageCardStack ----

StorageCardStack::StorageCardStack(QWidget* parent) : QWidget(parent) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Without the top alignment a few cards would be spread over the height of the scroll area.
    column->setAlignment(Qt::AlignTop);
}

// Reads the cards from the layout, so there is no second list to keep in step. The result is a
// separate list, which lets render remove cards from the layout while it walks through them.
QList<QWidget*> StorageCardStack::cards() const {
    QList<QWidget*> shown;
    for (int i = 0; i < column->count(); ++i)
        if (QWidget* view = column->itemAt(i)->widget()) shown.append(view);
    return shown;
}

// ---- StorageCapacityBar ----

StorageCapacityBar::StorageCapacityBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Out-of-range values are clamped, so paintEvent can rely on 0 to 100.
void StorageCapacityBar::setValue(double percent) {
    filled = std::clamp(percent, 0.0, 100.0);
    update();
}

void StorageCapacityBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    // Half the height gives fully round ends: 3 pixels for the fixed height of 6.
    const qreal radius = track.height() / 2;
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, radius, radius);
    painter.fillPath(trackShape, QColor::fromRgbF(1, 1, 1, 0.12));
    if (filled <= 0) return;
    // A small share makes a fill narrower than the track's round end: 1 percent of 200 pixels is 2
    // pixels wide. The clip keeps such a sliver inside the track's outline.
    painter.setClipPath(trackShape);
    QPainterPath fill;
    fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * filled / 100.0, track.height()), radius, radius);
    painter.fillPath(fill, accent);
}

// ---- StorageOverviewController ----

StorageOverviewController::StorageOverviewController(QObject* parent) : QObject(parent) {
    // The window has no parent widget, so it is a top-level window owned by windowView alone and
    // destroyed with the controller.
    windowView = std::make_unique<QWidget>();
    QWidget* shown = windowView.get();
    shown->setWindowTitle(QStringLiteral("Storage"));
    // The title band's height is added on top, so the sizes given here are those left for the
    // content.
    shown->setMinimumSize(480, 340 + auxiliaryTitleBandHeight);
    shown->resize(610, 520 + auxiliaryTitleBandHeight);

    QLabel* title = label(QStringLiteral("Storage"), 24, ink);
    title->setFont(systemFont(24, QFont::DemiBold));
    QPushButton* refresh = pushButton(QStringLiteral("Refresh"));
    connect(refresh, &QPushButton::clicked, this, &StorageOverviewController::reload);
    QWidget* header = stack({title, spacer(), refresh}, 12);

    state = label(QStringLiteral("Reading connected drives\u2026"), 12, muted);

    // The scroll area takes ownership of the stack, and the window's layout takes the scroll area.
    // The pointers kept in list and state therefore last as long as the window.
    list = new StorageCardStack;
    auto* scroll = new SmoothExplorerScrollView;
    scroll->setWidget(list);
    // The scroll view draws no background: the cards lie on the window's glass.
    list->setAutoFillBackground(false);
    // Makes the stack follow the viewport's width, so the cards fill the row and long names and
    // paths are shortened instead of running out sideways.
    scroll->setWidgetResizable(true);
    hideScrollIndicators(scroll);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    QLabel* note = label(QStringLiteral("Mounted volumes \u2022 Volumes on one file system may share the same disk space."), 11, muted);
    // The window has no frame to drag; the corner grip resizes it.
    auto* grip = new QSizeGrip(shown);
    grip->setFixedSize(14, 14);
    QWidget* footer = stack({note, spacer(), grip}, 8);

    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(14);
    column->addWidget(header);
    column->addWidget(state);
    // The stretch gives the list all height that the header, status line and footer leave over.
    column->addWidget(scroll, 1);
    column->addWidget(footer);
    styleExplorerAuxiliaryWindow(shown);
    closeOnDialogKeys(shown);

    // A mount, an unmount or a new label reads the volumes again; the connection ends with
    // the controller.
    connect(&Volumes::MountMonitor::shared(), &Volumes::MountMonitor::changed, this, &StorageOverviewController::reload);
}

StorageOverviewController::~StorageOverviewController() = default;

void StorageOverviewController::showWindow() {
    QWidget* shown = window();
    shown->show();
    // Centred on the opener's screen the first time; afterwards it comes back where the user
    // left it.
    if (!placed) {
        placed = true;
        centreOnScreen(shown, qobject_cast<QWidget*>(parent()));
    }
    shown->raise();
    shown->activateWindow();
}

// Stamps the read with a fresh token, reads on the pool and draws on the main thread if the token
// still stands. When read A is followed by read B before A is done, request holds B's token and
// A's volumes are dropped.
void StorageOverviewController::reload() {
    const QUuid token = QUuid::createUuid();
    request = token;
    state->setText(QStringLiteral("Reading connected drives\u2026"));
    QPointer<StorageOverviewController> weak(this);
    // The reader is copied into the job, so the worker thread does not touch the controller, which
    // may be destroyed meanwhile. The weak pointer is tested back on the main thread, where the
    // widgets may be used.
    Dispatch::onPool([weak, token, read = reader] {
        QList<StorageVolume> volumes = read();
        Dispatch::onMain([weak, token, volumes = std::move(volumes)] {
            if (weak && weak->request == token) weak->render(volumes);
        });
    });
}

// Replaces every card instead of updating them in place; an empty list leaves just the count line.
void StorageOverviewController::render(const QList<StorageVolume>& volumes) {
    for (QWidget* old : list->cards()) {
        // Taking the card out of the layout at once keeps cards() from listing it again, while
        // deleteLater leaves it alive until control is back in the event loop, so a click still
        // being handled can finish.
        list->rows()->removeWidget(old);
        old->deleteLater();
    }
    state->setText(countOf(volumes.size(), QStringLiteral("mounted volume"), QStringLiteral("mounted volumes")));
    for (const StorageVolume& volume : volumes) list->rows()->addWidget(card(volume));
}

// Builds one card from the top: icon, name and Open button, then path, capacity bar and figures.
// The caller's layout takes ownership of the result.
QWidget* StorageOverviewController::card(const StorageVolume& volume) {
    QLabel* name = label(volume.name, 15, ink);
    name->setFont(systemFont(15, QFont::DemiBold));
    // The label helper returns a TextLabel, as its use for the path below shows, so this downcast
    // holds.
    static_cast<TextLabel*>(name)->setElideMode(Qt::ElideRight);
    auto* icon = new QLabel;
    icon->setFixedSize(26, 26);
    icon->setAlignment(Qt::AlignCenter);
    const QIcon image = symbol(storageSymbolName(volume), systemBlue);
    // The device pixel ratio keeps the symbol sharp: at ratio 2 it is drawn with 44 pixels a side.
    // When no symbol is found the 26-pixel box stays empty and the names still line up.
    if (!image.isNull()) icon->setPixmap(image.pixmap(QSize(22, 22), window()->devicePixelRatioF()));
    auto* open = new StorageOpenButton(QStringLiteral("Open"));
    stylePushButton(open);
    QPointer<StorageOverviewController> weak(this);
    // The button keeps its own copy, because the volume reference is not valid after the list
    // being rendered is gone.
    const QUrl url = volume.url;
    // openVolume is looked up at the click, so cards built before the opener sets it work too.
    open->handler = [weak, url] {
        if (weak && weak->openVolume) weak->openVolume(url);
    };
    // The name takes the row's free width and is shortened when it does not fit.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    headerRow->addWidget(icon, 0, Qt::AlignVCenter);
    headerRow->addWidget(name, 1, Qt::AlignVCenter);
    headerRow->addWidget(open, 0, Qt::AlignVCenter);

    const QString pathText = displayText(nativePath(volume.url));
    TextLabel* path = label(pathText, 11, muted);
    path->setElideMode(Qt::ElideMiddle);
    setPlainToolTip(path, pathText);

    const StorageCardTexts texts = storageCardTexts(volume);
    auto* bar = new StorageCapacityBar;
    bar->setValue(texts.barValue);
    // Without figures the bar gets no accessible name, so no made-up percentage is announced.
    if (texts.barLabel) bar->setAccessibleName(*texts.barLabel);
    QLabel* detail = label(texts.detail, 12, ink);

    auto* made = new StorageCard;
    made->setObjectName(pathText);
    auto* rows = new QVBoxLayout(made);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(9);
    // A braced list needs a single element type, hence the casts to QWidget.
    for (QWidget* row : {header, static_cast<QWidget*>(path), static_cast<QWidget*>(bar), static_cast<QWidget*>(detail)})
        rows->addWidget(row);
    return made;
}

// ---- The explorer window's side ----

void Explorer::showStorageOverview() {
    // Built at the first call and reused afterwards, so the window keeps its place and size
    // between openings.
    if (!storageOverview) {
        // The controller belongs to this window: it goes when the window goes, and its window
        // closes with this one, so no Open button is left that can no longer open anything.
        auto* made = new StorageOverviewController(this);
        QPointer<Explorer> weak(this);
        made->openVolume = [weak](const QUrl& url) {
            if (!weak) return;
            weak->navigate(url, true);
            weak->show();
            weak->raise();
            weak->activateWindow();
        };
        // With the controller as the context object, the connection ends when the controller does
        // and cannot reach a deleted window.
        connect(this, &Explorer::windowClosing, made, [made] { made->window()->close(); });
        storageOverview = made;
    }
    // The window is shown before the read starts, so it appears at once with its status line even
    // when a drive is slow to answer. Reading on every call also refreshes a window that is
    // already open.
    storageOverview->showWindow();
    storageOverview->reload();
}
