#pragma once

#include "gnRegionSelectorGeometry.h"

#include <QCursor>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

// The on-screen region chooser: a window over one whole screen, darkened
// outside the selection, whose selection is dragged whole or by its eight
// knobs. Return or Enter (or a double click) accepts, Escape cancels; the
// owner is told once, at once, while the window fades out (it fades in when
// shown). Shared by the companion program and the screen capture plug-in.
// Main thread only.
class gnRegionSelectorView : public QWidget {
public:
    // chosen, and the selection in screen-local pixels with the origin at the top left.
    using Done = std::function<void(bool chosen, const QRect& selection)>;
    // A fade step every 1/60 s of 1/30 of the opacity: half a second either way.
    static constexpr int kFadeStepMs = 1000 / 60;
    static constexpr double kFadeStep = 1.0 / 30.0;
    // The shading outside the selection and the light over it.
    static constexpr double kOutsideBlack = 0.7, kInsideWhite = 0.1;
    // The instruction box, and its text inside it.
    static constexpr int kInfoWidth = 330, kInfoHeight = 60;

    // screen: the screen's geometry on the desktop; start: screen-local, top-left origin.
    gnRegionSelectorView(const QRect& screen, const QRect& start, const QString& message, Done done);
    ~gnRegionSelectorView() override;

    QRect selection() const { return fSelection; }
    void setSelection(const QRect& selection);
    // Ends the choice once: tells the owner, then fades out and closes.
    void finish(bool chosen);
    // The owner goes: nobody is told any more.
    void detach() { fDone = nullptr; }
    // Fades out and closes without telling anyone.
    void fadeOut();
    // The knob under the mouse (1 to 8), 0 for none: drawn pressed.
    int selectedCorner() const { return fSelectedCorner; }
    // The pictures of a knob, plain and under the mouse, and the diagonal resize cursors.
    static const QPixmap& KnobPicture(bool down);
    static QCursor CornerCursor(bool leftRight);

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent*) override { finish(true); }
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The geometry works with y upwards.
    gnRegionSelectorGeometry::Rect up(const QRect& r) const;
    QRect down(const gnRegionSelectorGeometry::Rect& r) const;
    // The cursor and the highlighted knob for the pointer at a point.
    void track(const QPointF& at);
    void fade(bool in);

    Done fDone;
    bool fDestroying = false;
    QRect fSelection;
    QString fMessage;
    bool fDragging = false;
    int fKnob = 0;
    int fSelectedCorner = 0;
    QPointF fDragStart;
    gnRegionSelectorGeometry::Rect fStartSelection;
    QTimer* fFader = nullptr;
    double fFadeAmount = 0;
    bool fFadingOut = false;
};
