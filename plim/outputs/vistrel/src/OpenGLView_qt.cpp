#include "OpenGLView_qt.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "OGLImplementation_qt.h"
#include "appkit/akEvent.h"
#include "eKeyBoard.h"
#include "xCUnknown.h"
#include "zPoint.h"

namespace {

using Picture = OGLImplementation_cocoa::Picture;

class VideoWidget : public QWidget {
public:
    VideoWidget(OpenGLView_cocoa& view, std::shared_ptr<Picture> picture, QWidget* parent)
        : QWidget(parent), fView(view), fPicture(std::move(picture)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        std::lock_guard<std::mutex> hold(fPicture->lock);
        fPicture->widget = this;
        fPicture->repaint = [](void* widget) { static_cast<VideoWidget*>(widget)->update(); };
    }
    ~VideoWidget() override {
        std::lock_guard<std::mutex> hold(fPicture->lock);
        if (fPicture->widget == this) {
            fPicture->widget = nullptr;
            fPicture->repaint = nullptr;
        }
    }
    // The view lets go of the widget before it goes: no more tracking then.
    void Detach() { fDetached = true; }

protected:
    void paintEvent(QPaintEvent*) override {
        // A frame being presented as the redraw starts is the one it shows.
        OGLImplementation_cocoa::AwaitFrame(*fPicture);
        QPainter painter(this);
        OGLImplementation_cocoa::Paint(*fPicture, painter, rect(), true);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || fDetached) return;
        fTracking = true;
        const QPoint at = event->position().toPoint();
        fView.TrackBegin(at.x(), at.y(), modifiers_of(*event));
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!fTracking || fDetached || !(event->buttons() & Qt::LeftButton)) return;
        const QPoint at = event->position().toPoint();
        fView.TrackMove(at.x(), at.y(), modifiers_of(*event));
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !fTracking) return;
        fTracking = false;
        if (fDetached) return;
        fView.TrackEnd();
        update();
    }

private:
    // The keys held when the event happened, not when it is handled: a busy
    // program handles a drag's last moves after a key let go at its end.
    static int modifiers_of(const QMouseEvent& event) {
        return eKeyBoard::ConvertModifier_CocoaToOrim(akEvent::ModifierFlagsFromQt(unsigned(event.modifiers())));
    }

    OpenGLView_cocoa& fView;
    std::shared_ptr<Picture> fPicture;
    bool fTracking = false;
    bool fDetached = false;
};

} // namespace

OpenGLView_cocoa::OpenGLView_cocoa(ePurse* purse, const zRecord& element)
    : eWidgetView(purse, element), fImplementation(new OGLImplementation_cocoa) {}

OpenGLView_cocoa::~OpenGLView_cocoa() {
    destroyCocoaView();
    delete fImplementation;
}

int OpenGLView_cocoa::QueryInterface(const char* name, void** out) {
    if (xCUnknown::CompareInterfaceName(name, "roXIDisplay") ||
        xCUnknown::CompareInterfaceName(name, "roXIDOutputView_oglmac"))
        return fImplementation->QueryInterface(name, out);
    return eWidgetView::QueryInterface(name, out);
}

void OpenGLView_cocoa::destroyCocoaView() {
    if (auto* widget = dynamic_cast<VideoWidget*>(Widget())) widget->Detach();
    eWidgetView::destroyCocoaView();
}

void OpenGLView_cocoa::AttachToWindow() {
    // A view that opens without a shadow has no border at all.
    if (!AsBool(kShadow, true)) fBorders = false;
    {
        std::shared_ptr<Picture> picture = fImplementation->Shared();
        std::lock_guard<std::mutex> hold(picture->lock);
        picture->borders = fBorders;
        picture->shadows = AsBool(kShadow, true);
    }
    eWidgetView::AttachToWindow();
    tell_surface();
}

void OpenGLView_cocoa::SetFrame(const zRect& rect) {
    eWidgetView::SetFrame(rect);
    tell_surface();
}

void OpenGLView_cocoa::VisibilityChanged() {
    tell_surface();
    eWidgetView::VisibilityChanged();
}

void OpenGLView_cocoa::tell_surface() {
    fImplementation->SetViewState(Frame(), fBorders, IsVisible(true));
}

bool OpenGLView_cocoa::watches(unsigned id) const {
    return id == kShadow || eWidgetView::watches(id);
}

void OpenGLView_cocoa::data_to_widget(unsigned id) {
    if (id != 0 && id != kShadow) return;
    {
        std::shared_ptr<Picture> picture = fImplementation->Shared();
        std::lock_guard<std::mutex> hold(picture->lock);
        picture->shadows = AsBool(kShadow, true);
    }
    if (QWidget* widget = Widget()) widget->update();
}

void OpenGLView_cocoa::touch_track_end() {
    GUI_LockWrite();
    SetPoint(kTrackEnd, AsPoint(kTrackEnd, zPoint(fDownX, fDownY)), 1);
    GUI_UnlockWrite();
}

void OpenGLView_cocoa::TrackBegin(int x, int y, int modifiers) {
    fDownX = x;
    fDownY = y;
    // One notification carries the start, the point and the keys.
    GUI_LockWrite();
    SuspendNotifications();
    SetPoint(kTrackBegin, zPoint(x, y), 1);
    SetPoint(kTrackPoint, zPoint(x, y), 1);
    SetInt32(kModifiers, modifiers, 1);
    ResumeNotifications();
    GUI_UnlockWrite();
}

void OpenGLView_cocoa::TrackMove(int x, int y, int modifiers) {
    touch_track_end();
    GUI_LockWrite();
    SuspendNotifications();
    SetPoint(kTrackPoint, zPoint(x, y), 0);
    SetInt32(kModifiers, modifiers, 1);
    ResumeNotifications();
    GUI_UnlockWrite();
}

void OpenGLView_cocoa::TrackEnd() {
    touch_track_end();
    GUI_LockWrite();
    SetPoint(kTrackEnd, zPoint(fDownX, fDownY), 1);
    GUI_UnlockWrite();
}

QWidget* OpenGLView_cocoa::make_widget(QWidget* parent) {
    return new VideoWidget(*this, fImplementation->Shared(), parent);
}
