#include "gnRegionSelectorView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace Geometry = gnRegionSelectorGeometry;

gnRegionSelectorView::gnRegionSelectorView(const QRect& screen, const QRect& start, const QString& message,
                                           Done done)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), fDone(std::move(done)),
      fMessage(message) {
    setObjectName("RegionSelector");
    setWindowTitle("Region Selector");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(screen);
    setSelection(start);
}

gnRegionSelectorView::~gnRegionSelectorView() {
    fDestroying = true;
    finish(false);
}

void gnRegionSelectorView::setSelection(const QRect& selection) {
    fSelection = selection.intersected(QRect(0, 0, width(), height()));
    update();
}

void gnRegionSelectorView::finish(bool chosen) {
    if (!fDone) return;
    Done done = std::move(fDone);
    fDone = nullptr;
    done(chosen, fSelection);
    if (!fDestroying) QTimer::singleShot(0, this, &QWidget::close);
}

Geometry::Rect gnRegionSelectorView::up(const QRect& r) const {
    return Geometry::Rect{float(r.x()), float(height() - r.y() - r.height()), float(r.width()),
                          float(r.height())};
}

QRect gnRegionSelectorView::down(const Geometry::Rect& r) const {
    return QRect(int(r.x), int(float(height()) - r.y - r.height), int(r.width), int(r.height));
}

void gnRegionSelectorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 96));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(fSelection, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(fSelection.adjusted(0, 0, -1, -1));
    for (int k = 1; k <= 8; ++k)
        p.fillRect(down(Geometry::RectForCorner(k, up(fSelection))), Qt::white);
    // The instruction in a black box above the selection.
    if (!fMessage.isEmpty()) {
        const QRect box = p.fontMetrics().boundingRect(fMessage).adjusted(-8, -4, 8, 4);
        float x = 0, y = 0;
        Geometry::InfoBoxOrigin(up(fSelection), float(box.width()), &x, &y);
        const QRect placed = down(Geometry::Rect{x, y, float(box.width()), float(box.height())});
        p.fillRect(placed, Qt::black);
        p.drawText(placed, Qt::AlignCenter, fMessage);
    }
}

void gnRegionSelectorView::mousePressEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    const Geometry::Rect s = up(fSelection);
    fKnob = Geometry::EdgeForPoint(float(at.x()), float(height() - at.y()), s);
    fDragging = fKnob != 0 || Geometry::Contains(s, float(at.x()), float(height() - at.y()));
    fDragStart = at;
    fStartSelection = s;
}

void gnRegionSelectorView::mouseMoveEvent(QMouseEvent* e) {
    if (!fDragging) return;
    const QPointF d = e->position() - fDragStart;
    fSelection = down(Geometry::Drag(fStartSelection, fKnob, float(d.x()), float(-d.y()),
                                     Geometry::Rect{0, 0, float(width()), float(height())}));
    update();
}

void gnRegionSelectorView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        finish(true);
    else if (e->key() == Qt::Key_Escape)
        finish(false);
}
