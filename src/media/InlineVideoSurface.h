#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class BusyIndicator;

// The picture of the inline video, laid over an item's icon. It paints the player's frames
// fitted inside its bounds with their aspect ratio kept and rounded corners, lets every click
// through to the row or tile beneath, and reports when its host leaves the window it was in.
class InlineVideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit InlineVideoSurface(const QRect& frame, QWidget* host);

    // The player's next picture.
    void showFrame(const QImage& picture);
    BusyIndicator* spinner() const { return spinnerView; }
    // Whether a frame has arrived.
    bool hasPicture() const { return !frame.isNull(); }

    // Called on a later turn of the main thread when the surface (with its host) has been
    // taken out of the window it was shown in, and still is.
    std::function<void()> onLeftWindow;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchAncestors();
    void checkWindow();

    BusyIndicator* spinnerView;
    QImage frame;
    QPointer<QWidget> shownIn;
    QList<QPointer<QWidget>> watchedAncestors;
    bool checkQueued = false;
};
