#pragma once

#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <memory>

class AppUpdates;
class QCheckBox;
class QPushButton;
class QVBoxLayout;
class TextLabel;

// The "Tarnwell Settings" window, one per process: the audio player's waveform switch, and the
// software updates (version, automatic checks, a manual check, the release notes, the status
// and the time of the last check). It is built once and only hidden when closed.
class CustomizationWindow : public QObject {
    Q_OBJECT
public:
    static constexpr const char* waveformKey = "audio.waveform";

    static CustomizationWindow& shared();
    explicit CustomizationWindow(AppUpdates& driver);
    ~CustomizationWindow() override;

    QCheckBox* const updates;
    QCheckBox* const wave;
    QPushButton* const check;
    QPushButton* const releaseNotes;
    TextLabel* const status;
    TextLabel* const lastCheck;
    QMetaObject::Connection observer;

    QWidget* window() const { return windowView.get(); }

    // Starts the update driver, brings every control up to date and shows the window.
    void present();
    void changeUpdates();
    void changeWave();

private:
    void refresh();
    // One rounded card of the page: its title, then the views.
    void card(const QString& title, const QList<QWidget*>& views);

    AppUpdates& driver;
    std::unique_ptr<QWidget> windowView;
    QVBoxLayout* page = nullptr;
    bool placed = false;
};
