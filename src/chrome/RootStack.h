#pragma once

#include <QPoint>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

#include <QWindow>

// The root column of every main window: its rows stacked top to bottom without spacing.
// Beyond stacking, it watches the pointer over its whole window and reports every movement
// to its owner, which sets the hover state of tabs, flat buttons and table rows from that
// one place. Movements are reported only while the window is the active one; leaving the
// window reports no point.
class ExplorerRootStack : public QWidget {
    Q_OBJECT
public:
    explicit ExplorerRootStack(QWidget* parent = nullptr);

    // The owner is held weakly: once it is gone the stack reports nothing. The owner needs
    // a method updatePointer(std::optional<QPoint>) taking window coordinates.
    template <typename Owner>
    void setOwner(Owner* window) {
        QPointer<Owner> weak(window);
        ownerObject = window;
        report = [weak](std::optional<QPoint> point) {
            if (weak) weak->updatePointer(point);
        };
    }
    QObject* owner() const { return ownerObject.data(); }

    void addArrangedView(QWidget* view, int stretch = 0);
    QVBoxLayout* rows() const { return column; }

    // The platform window whose pointer movements the stack currently follows.
    QWindow* watchedWindow() const { return watched.data(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void watchWindow();
    void pointerAt(std::optional<QPoint> point);

    QVBoxLayout* column;
    QPointer<QObject> ownerObject;
    std::function<void(std::optional<QPoint>)> report;
    QPointer<QWindow> watched;
};

// A column whose content starts at the top and grows downwards, also when it is shorter
// than the scroll area that shows it (the details pane, the shortcut guide).
class DetailsStack : public QWidget {
    Q_OBJECT
public:
    explicit DetailsStack(QWidget* parent = nullptr, int spacing = 0);
    void addArrangedView(QWidget* view);
    QVBoxLayout* rows() const { return column; }

private:
    QVBoxLayout* column;
};

// The viewport of a scroll area that holds a DetailsStack:
//     scroll->setViewport(new DetailsClip);
//     scroll->setWidgetResizable(true);
//     scroll->setWidget(stack);
// Qt's coordinates already grow downwards, so it is a plain clip widget; it exists so the
// two always go together and stay transparent on glass.
class DetailsClip : public QWidget {
    Q_OBJECT
public:
    explicit DetailsClip(QWidget* parent = nullptr);
};
