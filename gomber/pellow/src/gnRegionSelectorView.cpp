#include "gnRegionSelectorView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace Geometry = gnRegionSelectorGeometry;

namespace {

constexpr int kKnob = int(Geometry::kKnobSize);

QPixmap make_knob(bool down) {
    QPixmap picture(kKnob, kKnob);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(down ? QColor(60, 130, 230) : QColor(250, 250, 250));
    p.drawEllipse(QRectF(1.5, 1.5, kKnob - 3, kKnob - 3));
    return picture;
}

// A double arrow along one diagonal: top-left to bottom-right, or top-right to bottom-left.
QPixmap make_corner_cursor(bool leftRight) {
    constexpr int kSize = 17;
    QPixmap picture(kSize, kSize);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    if (!leftRight) {
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(2, 2), QPointF(15, 15));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(2, 2), QPointF(15, 15));
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(7, 1), QPointF(1, 7)}));
    p.drawPolygon(QPolygonF({QPointF(16, 16), QPointF(10, 16), QPointF(16, 10)}));
    return picture;
}

} // namespace

const QPixmap& gnRegionSelectorView::KnobPicture(bool down) {
    static const QPixmap plain = make_knob(false), pressed = make_knob(true);
    return down ? pressed : plain;
}

QCursor gnRegionSelectorView::CornerCursor(bool leftRight) {
    static const QPixmap lr = make_corner_cursor(true), rl = make_corner_cursor(false);
    const QPixmap& picture = leftRight ? lr : rl;
    return QCursor(picture, picture.width() / 2, picture.height() / 2);
}

gnRegionSelectorView::gnRegionSelectorView(const QRect& screen, const QRect& start, const QString& message,
                                           Done done)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), fDone(std::move(done)),
      fMessage(message), fFader(new QTimer(this)) {
    setObjectName("RegionSelector");
    setWindowTitle("Region Selector");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setGeometry(screen);
    setWindowOpacity(0);
    setSelection(start);
    fFader->setInterval(kFadeStepMs);
    QObject::connect(fFader, &QTimer::timeout, this, [this] {
        fFadeAmount += fFadingOut ? -kFadeStep : kFadeStep;
        if (!fFadingOut && fFadeAmount >= 1) {
            fFadeAmount = 1;
            fFader->stop();
        }
        if (fFadingOut && fFadeAmount <= 0) {
            fFadeAmount = 0;
            fFader->stop();
            setWindowOpacity(0);
            close();
            return;
        }
        setWindowOpacity(fFadeAmount);
    });
}

gnRegionSelectorView::~gnRegionSelectorView() {
    fDestroying = true;
    finish(false);
}

void gnRegionSelectorView::showEvent(QShowEvent*) {
    if (!fFadingOut) fade(true);
}

void gnRegionSelectorView::fade(bool in) {
    fFadingOut = !in;
    fFadeAmount = in ? 0.0 : 1.0;
    setWindowOpacity(fFadeAmount);
    fFader->start();
}

void gnRegionSelectorView::fadeOut() {
    if (fFadingOut || fDestroying) return;
    fade(false);
}

void gnRegionSelectorView::setSelection(const QRect& selection) {
    fSelection = selection.intersected(QRect(0, 0, width(), height()));
    update();
}

void gnRegionSelectorView::finish(bool chosen) {
    if (!fDone) {
        fadeOut();
        return;
    }
    Done done = std::move(fDone);
    fDone = nullptr;
    // Told at once, while the window still fades out.
    done(chosen, fSelection);
    fadeOut();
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
    const int w = width(), h = height();
    const QRect& s = fSelection;
    p.fillRect(s, QColor::fromRgbF(1, 1, 1, float(kInsideWhite)));
    const QColor shade = QColor::fromRgbF(0, 0, 0, float(kOutsideBlack));
    p.fillRect(QRect(0, 0, w, s.top()), shade);
    p.fillRect(QRect(0, s.bottom() + 1, w, h - (s.bottom() + 1)), shade);
    p.fillRect(QRect(0, s.top(), s.left(), s.height()), shade);
    p.fillRect(QRect(s.right() + 1, s.top(), w - (s.right() + 1), s.height()), shade);
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(s.adjusted(0, 0, -1, -1));
    for (int k = 1; k <= 8; ++k)
        p.drawPixmap(down(Geometry::RectForCorner(k, up(s))).topLeft(), KnobPicture(k == fSelectedCorner));
    // The instruction in a black box centred over the selection, 20 points above it.
    if (!fMessage.isEmpty()) {
        float x = 0, y = 0;
        Geometry::InfoBoxOrigin(up(s), float(kInfoWidth), &x, &y);
        const QRect box = down(Geometry::Rect{x, y, float(kInfoWidth), float(kInfoHeight)});
        p.fillRect(box, Qt::black);
        QFont font = p.font();
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(box.adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, fMessage);
    }
}

void gnRegionSelectorView::track(const QPointF& at) {
    const Geometry::Rect s = up(fSelection);
    const float x = float(at.x()), y = float(height() - at.y());
    QCursor cursor(Qt::ArrowCursor);
    bool over = false;
    for (int k : {1, 2, 3, 4, 5, 8, 6, 7}) {
        if (!Geometry::Contains(Geometry::RectForCorner(k, s), x, y)) continue;
        cursor = k <= 2   ? QCursor(Qt::SizeHorCursor)
                 : k <= 4 ? QCursor(Qt::SizeVerCursor)
                          : CornerCursor(k == 5 || k == 8);
        over = true;
        break;
    }
    if (!over && Geometry::Contains(s, x, y)) cursor = QCursor(Qt::OpenHandCursor);
    const int corner = Geometry::EdgeForPoint(x, y, s);
    if (corner != fSelectedCorner) {
        fSelectedCorner = corner;
        update();
    }
    setCursor(cursor);
}

void gnRegionSelectorView::mousePressEvent(QMouseEvent* e) {
    const QPointF at = e->position();
    const Geometry::Rect s = up(fSelection);
    fKnob = Geometry::EdgeForPoint(float(at.x()), float(height() - at.y()), s);
    fDragging = fKnob != 0 || Geometry::Contains(s, float(at.x()), float(height() - at.y()));
    fDragStart = at;
    fStartSelection = s;
    if (fDragging && fKnob == 0) setCursor(Qt::ClosedHandCursor);
}

void gnRegionSelectorView::mouseMoveEvent(QMouseEvent* e) {
    if (!fDragging) {
        track(e->position());
        return;
    }
    const QPointF d = e->position() - fDragStart;
    fSelection = down(Geometry::Drag(fStartSelection, fKnob, float(d.x()), float(-d.y()),
                                     Geometry::Rect{0, 0, float(width()), float(height())}));
    update();
}

void gnRegionSelectorView::mouseReleaseEvent(QMouseEvent* e) {
    if (fDragging && fKnob == 0) setCursor(Qt::OpenHandCursor);
    fDragging = false;
    track(e->position());
}

void gnRegionSelectorView::keyPressEvent(QKeyEvent* e) {
    const QString typed = e->text();
    fprintf(stderr, "Key: %ld\n", typed.isEmpty() ? 0L : long(typed.at(0).unicode()));
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        finish(true);
    else if (e->key() == Qt::Key_Escape)
        finish(false);
}
