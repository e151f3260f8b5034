#pragma once

#include <QList>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "panels/StorageVolume.h"

class QLabel;
class QVBoxLayout;

// What a volume's card says under its bar, and how far the bar is filled.
struct StorageCardTexts {
    QString detail;
    double barValue = 0;                    // 0 to 100
    std::optional<QString> barLabel;        // the bar's accessible name, when there are figures
};
StorageCardTexts storageCardTexts(const StorageVolume& volume);

// The symbol of a volume's kind: "network", "externaldrive" or "internaldrive".
QString storageSymbolName(const StorageVolume& volume);

// A push button that runs a stored handler.
class StorageOpenButton : public QPushButton {
    Q_OBJECT
public:
    explicit StorageOpenButton(const QString& title, QWidget* parent = nullptr);
    std::function<void()> handler;
    void invoke();
};

// The vertical stack of cards inside the window's scroll area.
class StorageCardStack : public QWidget {
    Q_OBJECT
public:
    explicit StorageCardStack(QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return column; }
    QList<QWidget*> cards() const;

private:
    QVBoxLayout* column;
};

// How full a volume is: a rounded track with its used part filled.
class StorageCapacityBar : public QWidget {
    Q_OBJECT
public:
    explicit StorageCapacityBar(QWidget* parent = nullptr);
    double value() const { return filled; }
    void setValue(double percent);
    QSize sizeHint() const override { return {200, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double filled = 0;
};

// The "Storage" window of one explorer window: a card per mounted volume with its capacity,
// read again at every Refresh, every show and every mount, unmount or label change.
class StorageOverviewController : public QObject {
    Q_OBJECT
public:
    explicit StorageOverviewController(QObject* parent = nullptr);
    ~StorageOverviewController() override;

    // What a card's Open button calls with its volume; none until the opener sets it.
    std::function<void(const QUrl&)> openVolume;
    // Reads the volumes; tests give their own. Runs off the main thread.
    std::function<QList<StorageVolume>()> reader = [] { return StorageVolume::read(); };

    QWidget* window() const { return windowView.get(); }
    void showWindow();
    // Starts a read; only the latest read's result is drawn.
    void reload();

    QLabel* state = nullptr;
    StorageCardStack* list = nullptr;
    QUuid request = QUuid::createUuid();

private:
    void render(const QList<StorageVolume>& volumes);
    QWidget* card(const StorageVolume& volume);

    std::unique_ptr<QWidget> windowView;
    bool placed = false;
};
