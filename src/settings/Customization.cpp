/*
 * Builds the one settings window and keeps its controls in step with the update driver and the
 * stored waveform choice. Clicks go out to the driver or the defaults; the driver's news comes
 * back as a notification that copies its state into the controls. Each time the window is
 * presented, both sources are read again before it shows. The waveform choice is stored and then
 * announced, so that listeners can react.
 */
#include "settings/Customization.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppUpdates.h"
#include "chrome/ControlBuilders.h"
#include "chrome/DialogKeys.h"
#include "chrome/GlassChrome.h"
#include "chrome/PushButton.h"
#include "chrome/SmoothScrolling.h"
#include "explorer/Explorer.h"
#include "media/AudioPreview.h"
#include "panels/PropertiesTexts.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "settings/SettingsLook.h"

namespace {

constexpr int windowWidth = 540;

// A card of the page: a faint light panel with rounded corners.
class SettingsCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.045f));
    }
};

// Made without a parent; the card that takes the box into its layout becomes its owner.
QCheckBox* checkBox(const QString& title) {
    auto* made = new QCheckBox(title);
    made->setFont(systemFont(13));
    // The style draws the box's outline a shade darker than the window colour, which on the dark
    // glass leaves an empty box all but invisible; a lighter window colour gives it an edge.
    QPalette palette = made->palette();
    palette.setColor(QPalette::Window, QColor(150, 150, 162));
    palette.setColor(QPalette::Base, QColor(38, 38, 46));
    made->setPalette(palette);
    return made;
}

}  // namespace

// Made at the first call and never deleted, so no widget is destroyed during static destruction,
// after the application object has gone.
CustomizationWindow& CustomizationWindow::shared() {
    static CustomizationWindow* instance = new CustomizationWindow(AppUpdates::shared());
    return *instance;
}

CustomizationWindow::CustomizationWindow(AppUpdates& driver)
    : updates(checkBox(QStringLiteral("Automatically check for updates"))),
      wave(checkBox(QStringLiteral("Show audio waveform"))),
      check(pushButton(QStringLiteral("Check for Updates\u2026"), 28)),
      releaseNotes(pushButton(QStringLiteral("Release Notes"), 28)),
      status(SettingsLook::wrappingLabel({}, 12, SettingsLook::secondaryLabelColor)),
      lastCheck(label({}, 11, SettingsLook::tertiaryLabelColor)), driver(driver),
      windowView(std::make_unique<QWidget>()) {
    using namespace SettingsLook;
    QWidget* shown = windowView.get();
    shown->setWindowTitle(QStringLiteral("Tarnwell Settings"));

    auto* pageView = new QWidget;
    // Has to be set before the first call of `card`, which adds to it.
    page = new QVBoxLayout(pageView);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);

    // `clicked` comes from the user's clicks and not from setChecked, so filling in the boxes from
    // stored state never writes that state back.
    connect(wave, &QCheckBox::clicked, this, &CustomizationWindow::changeWave);
    card(QStringLiteral("Playback"), {wave, wrappingLabel(QStringLiteral("Display the waveform in the audio player."),
                                                         12, secondaryLabelColor)});

    connect(updates, &QCheckBox::clicked, this, &CustomizationWindow::changeUpdates);
    // Inside the lambda the member has to be named through `this`, as the constructor's parameter
    // has the same name and is not captured.
    connect(check, &QPushButton::clicked, this, [this] { this->driver.checkForUpdates(); });
    connect(releaseNotes, &QPushButton::clicked, this, [this] { this->driver.openReleaseNotes(); });
    QWidget* buttons = stack({check, releaseNotes, spacer()}, 10);
    card(QStringLiteral("Software updates"),
         {wrappingLabel(QStringLiteral("Tarnwell ") + QCoreApplication::applicationVersion(), 12, labelColor, true),
          updates,
          // What a check does: Tarnwell never installs anything itself.
          wrappingLabel(QStringLiteral("Check daily. Tarnwell only says when a newer version exists; it never "
                                       "downloads or installs anything."),
                        12, secondaryLabelColor),
          buttons, status, lastCheck});

    // The driver's news reaches the controls also while the window is hidden.
    observer = Notifications::center().observe(QString::fromLatin1(AppUpdates::changed), this,
                                               [this](QObject*, const QVariantMap&) { refresh(); });

    // The page scrolls in a screen lower than the cards need; anywhere else it all shows at once.
    auto* margins = new QWidget;
    auto* inset = new QVBoxLayout(margins);
    // The top margin of 22, the title band and this bottom margin add up to 76, the amount added
    // to the page height for the window below.
    inset->setContentsMargins(24, 22, 24, 76 - 22 - auxiliaryTitleBandHeight);
    inset->addWidget(pageView);
    auto* scroll = new SmoothExplorerScrollView;
    hideScrollIndicators(scroll);
    scroll->setWidgetResizable(true);
    scroll->setWidget(margins);
    // Has to come after setWidget, which switches the background filling of its widget on. A
    // filled layer would cover the glass behind the cards.
    for (QWidget* clear : {static_cast<QWidget*>(scroll), scroll->viewport(), margins}) clear->setAutoFillBackground(false);
    auto* content = new QVBoxLayout(shown);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(scroll);
    styleExplorerAuxiliaryWindow(shown);
    closeOnDialogKeys(shown);
    // As high as the cards need, never resized by the user.
    const int pageWidth = windowWidth - 48;
    // The texts wrap, so the height depends on the width: 540 less the two side margins of 24
    // leaves 492. The size hint serves only when the layout has no such dependence.
    const int pageHeight =
        pageView->hasHeightForWidth() ? pageView->heightForWidth(pageWidth) : pageView->sizeHint().height();
    shown->setFixedSize(windowWidth, pageHeight + 76);
}

// Ends the observation so that no later notification calls into a destroyed object.
CustomizationWindow::~CustomizationWindow() { Notifications::remove(observer); }

// Puts a bold title above the views in the order given. The layouts make the card the parent of
// its views and the page's widget the parent of the card.
void CustomizationWindow::card(const QString& title, const QList<QWidget*>& views) {
    auto* made = new SettingsCard;
    auto* column = new QVBoxLayout(made);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(SettingsLook::wrappingLabel(title, 14, SettingsLook::labelColor, true));
    for (QWidget* view : views) column->addWidget(view);
    page->addWidget(made);
}

// Starts the driver before reading it, so the controls show its state after the start. Calling
// this for an open window refreshes it and brings it to the front.
void CustomizationWindow::present() {
    driver.start();
    refresh();
    // Read here because `refresh` covers only the driver's controls. A choice never stored counts
    // as off.
    wave->setChecked(Defaults::standard().boolValue(QString::fromLatin1(waveformKey)).value_or(false));
    QWidget* shown = windowView.get();
    shown->show();
    // Afterwards it stays where the user put it.
    if (!placed) centreOnScreen(shown, shown);
    placed = true;
    shown->raise();
    shown->activateWindow();
}

// Runs on each presentation and on each notification from the driver, so it sets every control
// both ways and relies on nothing from the run before.
void CustomizationWindow::refresh() {
    updates->setEnabled(driver.configured());
    // Without a feed nothing is ever checked, daily or otherwise.
    updates->setChecked(driver.configured() && driver.automaticallyChecks());
    check->setEnabled(driver.canCheck());
    // A build that names neither a product site nor a feed has no page to open.
    const bool notes = driver.releaseNotesURL().has_value();
    releaseNotes->setEnabled(notes);
    // The empty text removes a hint set earlier, once a page is available.
    setPlainToolTip(releaseNotes, notes ? QString() : QStringLiteral("This build names no site for release notes."));
    status->setText(driver.status);
    if (const std::optional<QDateTime> checked = driver.lastChecked()) {
        const QLocale locale;
        lastCheck->setText(QStringLiteral("Last checked: ") +
                           locale.toString(checked->date(), PropertiesTexts::mediumDateFormat(locale)) +
                           QStringLiteral(", ") + locale.toString(checked->time(), QLocale::ShortFormat));
    } else {
        lastCheck->setText(QStringLiteral("No checks yet"));
    }
}

// The box has already changed when `clicked` arrives, so this passes on the new state.
void CustomizationWindow::changeUpdates() { driver.setAutomaticallyChecks(updates->isChecked()); }

void CustomizationWindow::changeWave() {
    // Stored before the notification is posted, so a listener that reads the key in response finds
    // the new value.
    Defaults::standard().setBool(QString::fromLatin1(waveformKey), wave->isChecked());
    Notifications::center().post(AudioPreview::changed);
}

void Explorer::showCustomization() { CustomizationWindow::shared().present(); }
