#pragma once

#include "gnRegionSelectorGeometry.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

// The on-screen region chooser: a window over one whole screen, darkened
// outside the selection, whose selection is dragged whole or by its eight
// knobs. Return or Enter (or a double click) accepts, Escape cancels; the
// owner is told once. Shared by the companion program and the screen
// capture plug-in. Main thread only.
class gnRegionSelectorView : public QWidget {
public:
    // chosen, and the selection in screen-local pixels with the origin at the top left.
    using Done = std::function<void(bool chosen, const QRect& selection)>;

    // screen: the screen's geometry on the desktop; start: screen-local, top-left origin.
    gnRegionSelectorView(const QRect& screen, const QRect& start, const QString& message, Done done);
    ~gnRegionSelectorView() override;

    QRect selection() const { return fSelection; }
    void setSelection(const QRect& selection);
    // Ends the choice once and closes the window.
    void finish(bool chosen);
    // The owner goes: nobody is told any more.
    void detach() { fDone = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override { fDragging = false; }
    void mouseDoubleClickEvent(QMouseEvent*) override { finish(true); }
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The geometry works with y upwards.
    gnRegionSelectorGeometry::Rect up(const QRect& r) const;
    QRect down(const gnRegionSelectorGeometry::Rect& r) const;

    Done fDone;
    bool fDestroying = false;
    QRect fSelection;
    QString fMessage;
    bool fDragging = false;
    int fKnob = 0;
    QPointF fDragStart;
    gnRegionSelectorGeometry::Rect fStartSelection;
};
