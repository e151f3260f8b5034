// The window where the user makes Tarnwell the folder browser or gives the role back.
#include "settings/DefaultBrowserWindow.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include "chrome/BusyIndicator.h"
#include "chrome/ControlBuilders.h"
#include "chrome/DialogKeys.h"
#include "chrome/GlassChrome.h"
#include "chrome/PushButton.h"
#include "panels/PropertiesWindow.h"
#include "platform/PlatformNouns.h"
#include "settings/DefaultBrowserSettings.h"
#include "settings/SettingsLook.h"

DefaultBrowserSettingsClipView::DefaultBrowserSettingsClipView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void DefaultBrowserSettings::buildWindow() {
    using namespace SettingsLook;
    auto* window = new DefaultBrowserSettingsWindow;
    window->setWindowTitle(QStringLiteral("File browser integration"));
    window->resize(590, 400);
    window->setMinimumSize(590, 370);

    TextLabel* title = wrappingLabel(QStringLiteral("Default folder browser"), 22, labelColor, true);
    // The texts that name the desktop's own viewer are set by refreshWindow: that viewer is
    // whichever application opened folders before Tarnwell, and it can change.
    subtitleLabel = wrappingLabel({}, 13, secondaryLabelColor);
    folderStatusLabel = wrappingLabel({}, 13, labelColor);
    viewerStatusLabel = wrappingLabel({}, 13, labelColor);

    tarnButton = pushButton(QStringLiteral("Use Tarnwell for folders"), 32);
    tarnButton->setMinimumWidth(220);
    QObject::connect(tarnButton, &QPushButton::clicked, this, [this] { chooseTarnwell(); });
    finderButton = pushButton({}, 32);
    finderButton->setMinimumWidth(145);
    QObject::connect(finderButton, &QPushButton::clicked, this, [this] { chooseFinder(); });
    progressIndicator = new BusyIndicator(BusyIndicator::Look::spokes);
    progressIndicator->setFixedSize(16, 16);
    QWidget* buttons = stack({tarnButton, finderButton, progressIndicator, spacer()}, 12);

    resultLabel = wrappingLabel({}, 12, secondaryLabelColor);
    resultLabel->setMinimumHeight(34);
    noteLabel = wrappingLabel({}, 12, secondaryLabelColor);

    // The page hangs from the top; the gaps between its lines are the design's, not one spacing.
    auto* page = new DefaultBrowserSettingsStack;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(26, 24, 26, 22);
    column->setSpacing(0);
    const QList<std::pair<QWidget*, int>> lines = {{title, 14},      {subtitleLabel, 20}, {folderStatusLabel, 5},
                                                   {viewerStatusLabel, 14}, {buttons, 14}, {resultLabel, 14},
                                                   {noteLabel, 0}};
    for (const auto& [view, gapAfter] : lines) {
        column->addWidget(view);
        if (gapAfter) column->addSpacing(gapAfter);
    }
    column->addStretch(1);

    auto* scroll = new DefaultBrowserSettingsClipView;
    scroll->setWidget(page);
    page->setAutoFillBackground(false);
    auto* content = new QVBoxLayout(window);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(scroll);
    styleExplorerAuxiliaryWindow(window);
    closeOnDialogKeys(window);

    settingsController = window;
    // A change made elsewhere (another program, the desktop's settings) shows when we come back.
    activationObserver = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                          [this](Qt::ApplicationState state) {
                                              if (state == Qt::ApplicationActive) refreshWindow();
                                          });
}

void DefaultBrowserSettings::presentSettingsWindow() {
    const bool first = !settingsController;
    if (first) buildWindow();
    refreshWindow();
    QWidget* window = settingsController;
    window->show();
    if (first) centreOnScreen(window, window);
    window->raise();
    window->activateWindow();
}

void DefaultBrowserSettings::refreshWindow() {
    if (!settingsController) return;
    const Status now = status();
    const QString finderName = now.finderDisplayName();
    // "Show in Folder", Tarnwell's own and the one other programs offer, goes to the desktop's
    // file-manager service, which this choice leaves as it is.
    subtitleLabel->setText(QStringLiteral("Choose the app for opening folders. ") + PlatformNouns::showInFileViewer +
                           QStringLiteral(" still shows items in ") + finderName +
                           QStringLiteral(", from Tarnwell and from other apps."));
    finderButton->setText(QStringLiteral("Restore ") + finderName);
    // Nothing on this desktop asks the user: the choice is written to their file associations
    // (mimeapps.list), and read back to see that it holds.
    noteLabel->setText(QStringLiteral("The choice is saved in your desktop's file associations. If it cannot be saved "
                                      "or does not hold, the current default stays unchanged. Apps that explicitly "
                                      "open ") +
                       finderName + QStringLiteral(" continue to use ") + finderName +
                       QStringLiteral(". You can restore ") + finderName + QStringLiteral(" here at any time."));
    folderStatusLabel->setText(QStringLiteral("Opening folders:  ") + now.folderApplicationName());
    viewerStatusLabel->setText(PlatformNouns::revealInFileViewer + QStringLiteral(":  ") + now.fileViewerName());
    tarnButton->setEnabled(!isChanging && !now.isTarnwellDefault());
    finderButton->setEnabled(!isChanging && !now.isFinderDefault());
    if (isChanging)
        progressIndicator->startAnimation();
    else
        progressIndicator->stopAnimation();
}

void DefaultBrowserSettings::chooseTarnwell() { runWindowChange(false); }

void DefaultBrowserSettings::chooseFinder() { runWindowChange(true); }

void DefaultBrowserSettings::runWindowChange(bool restoreFinder) {
    if (resultLabel) {
        resultLabel->setTextColor(SettingsLook::secondaryLabelColor);
        // Nothing asks the user to confirm: the choice is written and read back at once.
        resultLabel->setText(QStringLiteral("Saving the choice in your desktop's file associations\u2026"));
    }
    QPointer<DefaultBrowserSettings> weak(this);
    Completion done = [weak](const ChangeResult& result) {
        if (!weak) return;
        if (weak->resultLabel) {
            if (result.succeeded()) {
                weak->resultLabel->setTextColor(SettingsLook::green);
                weak->resultLabel->setText(QStringLiteral("Opening folders uses ") +
                                           result.status->folderApplicationName() + QStringLiteral(". ") +
                                           PlatformNouns::showInFileViewer + QStringLiteral(" uses ") +
                                           result.status->finderDisplayName() +
                                           QStringLiteral(". Reopen other apps if they still use an older setting."));
            } else {
                weak->resultLabel->setTextColor(SettingsLook::red);
                weak->resultLabel->setText(result.error->errorDescription());
            }
        }
        weak->refreshWindow();
    };
    if (restoreFinder)
        restoreFinderDefault(std::move(done));
    else
        makeTarnwellDefault(std::move(done));
}
