#include "OpenGLView_cocoa.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "OGLImplementation_cocoa.h"
#include "xCUnknown.h"

namespace {

using Picture = OGLImplementation_cocoa::Picture;

class VideoWidget : public QWidget {
public:
    VideoWidget(std::shared_ptr<Picture> picture, QWidget* parent)
        : QWidget(parent), fPicture(std::move(picture)) {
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

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        OGLImplementation_cocoa::Paint(*fPicture, painter, rect());
    }

private:
    std::shared_ptr<Picture> fPicture;
};

} // namespace

OpenGLView_cocoa::OpenGLView_cocoa(ePurse* purse, const zRecord& element)
    : eWidgetView(purse, element), fImplementation(new OGLImplementation_cocoa) {}

OpenGLView_cocoa::~OpenGLView_cocoa() {
    delete fImplementation;
}

int OpenGLView_cocoa::QueryInterface(const char* name, void** out) {
    if (xCUnknown::CompareInterfaceName(name, "roXIDisplay") ||
        xCUnknown::CompareInterfaceName(name, "roXIDOutputView_oglmac"))
        return fImplementation->QueryInterface(name, out);
    return eWidgetView::QueryInterface(name, out);
}

void OpenGLView_cocoa::destroyCocoaView() {
    eWidgetView::destroyCocoaView();
}

QWidget* OpenGLView_cocoa::make_widget(QWidget* parent) {
    return new VideoWidget(fImplementation->Shared(), parent);
}
