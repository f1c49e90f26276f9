#include "appkit/akView.h"

#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QImage>
#include <QThread>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "appkit/akDragging.h"
#include "appkit/akWindow.h"
#include "foundation/fdRunLoop.h"
#include "graphics/grContext.h"
#include "graphics/grImage.h"

namespace {

// Set while a key event is handed down the view chain; a view that does not
// take the key clears it, so the toolkit passes the key on to the parent.
bool gKeyTaken = false;

int round_int(double v) {
    return int(std::lround(v));
}

unsigned operation_from_qt(Qt::DropAction action) {
    if (action == Qt::MoveAction) return akDragOperationMove;
    if (action == Qt::CopyAction || action == Qt::LinkAction) return akDragOperationCopy;
    return akDragOperationNone;
}

Qt::DropAction qt_from_operation(unsigned operation) {
    if (operation & akDragOperationMove) return Qt::MoveAction;
    if (operation & akDragOperationCopy) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

} // namespace

namespace {

// A transparent w x h picture over this thread's scratch memory, valid until
// the scratch is handed back. The memory grows to the largest view painted
// and goes once many paints in a row were far smaller. A paint inside a
// paint (a view drawing another widget) gets a picture of its own.
class ScratchPicture {
public:
    ScratchPicture(int w, int h) {
        if (t_busy) {
            fImage = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            fImage.fill(Qt::transparent);
            return;
        }
        t_busy = fHeld = true;
        const size_t words = static_cast<size_t>(w) * static_cast<size_t>(h);
        if (t_memory.size() >= 4 * words && t_memory.size() > (size_t(1) << 20)) {
            if (++t_small >= 16) {
                std::vector<uint32_t>().swap(t_memory);
                t_small = 0;
            }
        } else {
            t_small = 0;
        }
        if (t_memory.size() < words) t_memory.assign(words, 0u);
        std::fill(t_memory.begin(), t_memory.begin() + static_cast<std::ptrdiff_t>(words), 0u);
        fImage = QImage(reinterpret_cast<uchar*>(t_memory.data()), w, h, w * 4,
                        QImage::Format_ARGB32_Premultiplied);
    }
    ~ScratchPicture() {
        fImage = QImage();
        if (fHeld) t_busy = false;
    }
    ScratchPicture(const ScratchPicture&) = delete;
    ScratchPicture& operator=(const ScratchPicture&) = delete;
    QImage& Image() { return fImage; }

private:
    static thread_local std::vector<uint32_t> t_memory;
    static thread_local int t_small;
    static thread_local bool t_busy;
    QImage fImage;
    bool fHeld = false;
};

thread_local std::vector<uint32_t> ScratchPicture::t_memory;
thread_local int ScratchPicture::t_small = 0;
thread_local bool ScratchPicture::t_busy = false;

} // namespace

class akViewWidget : public QWidget {
public:
    explicit akViewWidget(akView* owner) : fOwner(owner) {
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_NoSystemBackground, false);
    }
    akView* fOwner;
    bool fDrawsNothing = false;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (fDrawsNothing || width() <= 0 || height() <= 0) return;
        // What a view draws shows as if drawn on a clear picture of its own
        // laid over what the views beneath it left. A view that first fills
        // all of itself opaquely hides all of that: it draws straight into
        // the window's back buffer, clipped to itself and to what is
        // repainted. The others share one scratch picture, cleared for each;
        // a view that draws nothing gets neither.
        std::optional<ScratchPicture> scratch;
        grContext* context = grContextCreateDeferred(width(), height(), [&](bool covered) -> QPaintDevice* {
            if (covered) return this;
            scratch.emplace(width(), height());
            return scratch->Image().isNull() ? nullptr : &scratch->Image();
        });
        if (!context) return;
        grContextPushCurrent(context);
        QRect r = event->rect();
        akRect dirty{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
        if (!fOwner->IsFlipped()) dirty.y = height() - (dirty.y + dirty.height);
        fOwner->DrawRect(dirty);
        grContextPopCurrent();
        grContextRelease(context);
        if (!scratch || fDrawsNothing) return;
        QPainter painter(this);
        painter.drawImage(0, 0, scratch->Image());
    }
    void keyPressEvent(QKeyEvent* event) override { dispatch_key(event); }
    void keyReleaseEvent(QKeyEvent* event) override { dispatch_key(event); }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip && fOwner) {
            auto* help = static_cast<QHelpEvent*>(event);
            QPoint p = help->pos();
            akPoint local{double(p.x()), double(fOwner->IsFlipped() ? p.y() : height() - p.y())};
            std::string text = fOwner->ToolTipForPoint(local);
            if (!text.empty()) {
                QToolTip::showText(help->globalPos(), QString::fromUtf8(text.c_str()), this);
                return true;
            }
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        akEvent e;
        e.type = event->button() == Qt::RightButton ? akEvent::kRightMouseDown : akEvent::kLeftMouseDown;
        e.modifierFlags = akEvent::ModifierFlagsFromQt(unsigned(event->modifiers()));
        QPoint inWindow = mapTo(window(), event->position().toPoint());
        e.locationInWindow = akPoint{double(inWindow.x()), double(inWindow.y())};
        fOwner->MouseDown(e);
    }
    // The second press of a double click comes here instead of to mousePressEvent.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        akEvent e;
        e.type = event->button() == Qt::RightButton ? akEvent::kRightMouseDown : akEvent::kLeftMouseDown;
        e.modifierFlags = akEvent::ModifierFlagsFromQt(unsigned(event->modifiers()));
        QPoint inWindow = mapTo(window(), event->position().toPoint());
        e.locationInWindow = akPoint{double(inWindow.x()), double(inWindow.y())};
        e.clickCount = 2;
        fOwner->MouseDown(e);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!fOwner || !(event->buttons() & Qt::LeftButton)) return;
        akEvent e;
        e.type = akEvent::kLeftMouseDragged;
        e.modifierFlags = akEvent::ModifierFlagsFromQt(unsigned(event->modifiers()));
        QPoint inWindow = mapTo(window(), event->position().toPoint());
        e.locationInWindow = akPoint{double(inWindow.x()), double(inWindow.y())};
        fOwner->MouseDragged(e);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!fOwner || event->button() != Qt::LeftButton) return;
        akEvent e;
        e.type = akEvent::kLeftMouseUp;
        e.modifierFlags = akEvent::ModifierFlagsFromQt(unsigned(event->modifiers()));
        QPoint inWindow = mapTo(window(), event->position().toPoint());
        e.locationInWindow = akPoint{double(inWindow.x()), double(inWindow.y())};
        fOwner->MouseUp(e);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        fDragSerial = akDraggingInfo::NextSerial();
        akDraggingInfo info = dragging_info(event);
        if (!fOwner || !offers_registered_type(info)) {
            event->ignore();
            return;
        }
        // Taken even when refused now, so that the moves that follow still ask.
        event->setDropAction(qt_from_operation(fOwner->DraggingEntered(info)));
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        akDraggingInfo info = dragging_info(event);
        unsigned operation = fOwner ? fOwner->DraggingUpdated(info) : akDragOperationNone;
        if (operation == akDragOperationNone) {
            event->ignore();
            return;
        }
        event->setDropAction(qt_from_operation(operation));
        event->accept();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override {
        if (!fOwner) return;
        akDraggingInfo info(nullptr, akPoint{}, akEvent::CurrentModifierFlags(), fDragSerial);
        fOwner->DraggingExited(info);
    }
    void dropEvent(QDropEvent* event) override {
        akDraggingInfo info = dragging_info(event);
        if (fOwner && fOwner->PerformDragOperation(info)) {
            if (event->dropAction() == Qt::IgnoreAction) event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    unsigned long long fDragSerial = 0;

    akDraggingInfo dragging_info(QDropEvent* event) const {
        QPoint inWindow = mapTo(window(), event->position().toPoint());
        unsigned operations = 0;
        if (event->possibleActions() & (Qt::CopyAction | Qt::LinkAction)) operations |= akDragOperationCopy;
        if (event->possibleActions() & Qt::MoveAction) operations |= akDragOperationMove;
        return akDraggingInfo(event->mimeData(), akPoint{double(inWindow.x()), double(inWindow.y())},
                              akEvent::ModifierFlagsFromQt(unsigned(event->modifiers())), fDragSerial,
                              operations);
    }
    bool offers_registered_type(const akDraggingInfo& info) const {
        for (const std::string& type : info.Types())
            if (std::find(fOwner->RegisteredDraggedTypes().begin(), fOwner->RegisteredDraggedTypes().end(),
                          type) != fOwner->RegisteredDraggedTypes().end())
                return true;
        return false;
    }

    void dispatch_key(QKeyEvent* event) {
        akEvent e = akEvent::FromKeyEvent(*event);
        unsigned bit = 0;
        switch (event->key()) {
        case Qt::Key_Shift:
            bit = akModifierShift;
            break;
        case Qt::Key_Control:
            bit = akModifierCommand;
            break;
        case Qt::Key_Alt:
            bit = akModifierOption;
            break;
        case Qt::Key_Meta:
            bit = akModifierControl;
            break;
        default:
            break;
        }
        bool taken = true;
        bool saved = gKeyTaken;
        gKeyTaken = true;
        if (bit) {
            // A modifier key alone: the new set of modifiers.
            e.type = akEvent::kFlagsChanged;
            e.modifierFlags =
                event->type() == QEvent::KeyPress ? (e.modifierFlags | bit) : (e.modifierFlags & ~bit);
            fOwner->FlagsChanged(e);
        } else if (event->type() == QEvent::KeyPress) {
            fOwner->KeyDown(e);
        } else {
            gKeyTaken = false;
        }
        taken = gKeyTaken;
        gKeyTaken = saved;
        event->setAccepted(taken);
    }
};

bool akView::off_main_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

void akView::post_to_main(std::function<void(akView*)> change) {
    std::weak_ptr<int> alive = fAlive;
    fdRunLoop::Main()->Post([this, alive, change = std::move(change)] {
        if (alive.lock()) change(this);
    });
}

akView::akView(const akRect& frame, bool flipped)
    : fWidget(new akViewWidget(this)), fFrame(frame), fFlipped(flipped), fAlive(std::make_shared<int>(0)) {
    place();
}

akView::~akView() {
    for (akView* child : fSubviews) {
        child->fSuperview = nullptr;
        delete child;
    }
    fSubviews.clear();
    if (fSuperview) {
        auto& siblings = fSuperview->fSubviews;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    static_cast<akViewWidget*>(fWidget)->fOwner = nullptr;
    delete fWidget;
}

void akView::DrawRect(const akRect&) {
    // Nothing to draw: later paints of this view skip the drawing context.
    static_cast<akViewWidget*>(fWidget)->fDrawsNothing = true;
}

void akView::KeyDown(const akEvent&) {
    gKeyTaken = false;
}

void akView::FlagsChanged(const akEvent&) {
    gKeyTaken = false;
}

void akView::MouseDown(const akEvent&) {}

void akView::MouseDragged(const akEvent&) {}

void akView::MouseUp(const akEvent&) {}

void akView::RegisterForDraggedTypes(const std::vector<std::string>& types) {
    fDraggedTypes = types;
    fWidget->setAcceptDrops(!types.empty());
}

void akView::UnregisterDraggedTypes() {
    fDraggedTypes.clear();
    fWidget->setAcceptDrops(false);
}

unsigned akView::DraggingEntered(const akDraggingInfo&) {
    return akDragOperationNone;
}

unsigned akView::DraggingUpdated(const akDraggingInfo&) {
    return akDragOperationNone;
}

void akView::DraggingExited(const akDraggingInfo&) {}

bool akView::PerformDragOperation(const akDraggingInfo&) {
    return false;
}

unsigned akView::DragImage(grImage* image, const akPoint& imageOrigin, const akPoint& mouse,
                           const akPasteboard& pasteboard) {
    // QDrag deletes itself once exec() returns; the toolkit owns the data.
    auto* drag = new QDrag(fWidget);
    drag->setMimeData(pasteboard.MakeMimeData());
    int rowBytes = 0;
    unsigned char* pixels = grImageGetPixels(image, &rowBytes);
    if (pixels) {
        QImage picture(pixels, grImageGetWidth(image), grImageGetHeight(image), rowBytes,
                       QImage::Format_ARGB32_Premultiplied);
        drag->setPixmap(QPixmap::fromImage(picture.copy()));
        double y = IsFlipped() ? mouse.y - imageOrigin.y : imageOrigin.y - mouse.y;
        drag->setHotSpot(QPoint(round_int(mouse.x - imageOrigin.x), round_int(y)));
    }
    Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    return operation_from_qt(done);
}

void akView::SetFrame(const akRect& frame) {
    if (off_main_thread()) {
        post_to_main([frame](akView* v) { v->SetFrame(frame); });
        return;
    }
    fFrame = frame;
    place();
}

akRect akView::Bounds() const {
    return akRect{0, 0, fFrame.width, fFrame.height};
}

void akView::place() {
    int x = round_int(fFrame.x);
    int y = round_int(fFrame.y);
    int w = std::max(0, round_int(fFrame.width));
    int h = std::max(0, round_int(fFrame.height));
    if (fSuperview && !fSuperview->IsFlipped())
        y = round_int(fSuperview->fFrame.height - (fFrame.y + fFrame.height));
    if (fWindow) return; // a window's content view is placed by its window
    fWidget->setGeometry(x, y, w, h);
}

void akView::attach_widget(QWidget* parent) {
    fWidget->setParent(parent);
    fWidget->setVisible(!fHidden);
}

void akView::AddSubview(akView* view) {
    if (!view || view == this) return;
    if (view->fSuperview) view->RemoveFromSuperview();
    view->fSuperview = this;
    fSubviews.push_back(view);
    view->attach_widget(fWidget);
    view->place();
}

void akView::RemoveFromSuperview() {
    if (!fSuperview) return;
    auto& siblings = fSuperview->fSubviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    fSuperview = nullptr;
    fWidget->hide();
    fWidget->setParent(nullptr);
}

akWindow* akView::Window() const {
    const akView* v = this;
    while (v->fSuperview)
        v = v->fSuperview;
    return v->fWindow;
}

void akView::RemoveFromSuperviewLater(double seconds) {
    SetHidden(true);
    std::weak_ptr<int> alive = fAlive;
    auto slot = std::make_shared<fdTimer*>(nullptr);
    auto* timer = new fdTimer([this, alive, slot] {
        if (alive.lock()) {
            RemoveFromSuperview();
            delete this;
        }
        delete *slot; // a timer may delete itself from its callback
    });
    *slot = timer;
    timer->Schedule(fdRunLoop::Main(), seconds);
}

void akView::SetEnabled(bool enabled) {
    fWidget->setEnabled(enabled);
}

bool akView::IsEnabled() const {
    return fWidget->isEnabled();
}

void akView::SetHidden(bool hidden) {
    if (off_main_thread()) {
        post_to_main([hidden](akView* v) { v->SetHidden(hidden); });
        return;
    }
    fHidden = hidden;
    if (fWidget->parentWidget()) fWidget->setVisible(!hidden);
}

void akView::SetNeedsDisplay() {
    if (off_main_thread()) {
        post_to_main([](akView* v) { v->SetNeedsDisplay(); });
        return;
    }
    static_cast<akViewWidget*>(fWidget)->fDrawsNothing = false;
    fWidget->update();
}

void akView::Display() {
    static_cast<akViewWidget*>(fWidget)->fDrawsNothing = false;
    fWidget->repaint();
}

void akView::SetToolTip(const char* text) {
    if (off_main_thread()) {
        std::string copy(text ? text : "");
        post_to_main([copy](akView* v) { v->SetToolTip(copy.c_str()); });
        return;
    }
    fWidget->setToolTip(QString::fromUtf8(text ? text : ""));
}

bool akView::MakeFirstResponder() {
    if (!AcceptsFirstResponder()) return false;
    fWidget->setFocus(Qt::OtherFocusReason);
    return true;
}

void akView::SetNextKeyView(akView* next) {
    fNextKeyView = next;
    fNextKeyAlive = next ? std::weak_ptr<int>(next->fAlive) : std::weak_ptr<int>();
    if (next && next != this) QWidget::setTabOrder(fWidget, next->fWidget);
}

akRect akView::ConvertRectToWindow(const akRect& r) const {
    // Into this view's top-left coordinates, then up the widget chain to the
    // content view, whose top-left coordinates are the window's.
    akRect out = r;
    if (!IsFlipped()) out.y = fFrame.height - (out.y + out.height);
    for (const akView* v = this; v->fSuperview; v = v->fSuperview) {
        QPoint origin = v->fWidget->pos();
        out.x += origin.x();
        out.y += origin.y();
    }
    return out;
}

akRect akView::ConvertRectFromWindow(const akRect& r) const {
    // The chain from the root down to this view.
    std::vector<const akView*> chain;
    for (const akView* v = this; v; v = v->fSuperview)
        chain.push_back(v);
    akRect out = r;
    // `out` is in the root's top-left coordinates.
    for (size_t i = chain.size() - 1; i > 0; --i) {
        const akView* child = chain[i - 1];
        QPoint origin = child->fWidget->pos();
        out.x -= origin.x();
        out.y -= origin.y();
    }
    if (!IsFlipped()) out.y = fFrame.height - (out.y + out.height);
    return out;
}

akView* akView::FromWidget(const QWidget* widget) {
    auto* w = dynamic_cast<const akViewWidget*>(widget);
    return w ? w->fOwner : nullptr;
}
