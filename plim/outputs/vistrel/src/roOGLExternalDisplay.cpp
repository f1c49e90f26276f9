#include "roOGLExternalDisplay.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "zString.h"

namespace {

using Picture = OGLImplementation_cocoa::Picture;

// Paints the picture over the whole window; closes itself when its screen goes.
class ExternalWindow : public QWidget {
public:
    ExternalWindow(std::shared_ptr<Picture> picture, QScreen* screen)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          fPicture(std::move(picture)), fScreen(screen) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setWindowTitle("External Display");
        setScreen(screen);
        setGeometry(screen->geometry());
        QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* gone) {
            if (gone == fScreen) close();
        });
        std::lock_guard<std::mutex> hold(fPicture->lock);
        fPicture->external = this;
        fPicture->repaintExternal = [](void* widget) { static_cast<ExternalWindow*>(widget)->update(); };
    }
    ~ExternalWindow() override {
        std::lock_guard<std::mutex> hold(fPicture->lock);
        if (fPicture->external == this) {
            fPicture->external = nullptr;
            fPicture->repaintExternal = nullptr;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // One quad over the whole screen, whatever its shape.
        OGLImplementation_cocoa::Paint(*fPicture, painter, rect());
    }

private:
    std::shared_ptr<Picture> fPicture;
    QScreen* fScreen;
};

QScreen* screen_at(unsigned index) {
    if (!qGuiApp) return nullptr;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return index < unsigned(screens.size()) ? screens[int(index)] : nullptr;
}

} // namespace

roOGLExternalDisplay::roOGLExternalDisplay(std::shared_ptr<Picture> picture)
    : m_picture(std::move(picture)) {}

roOGLExternalDisplay::~roOGLExternalDisplay() {
    DisableDisplay();
}

int roOGLExternalDisplay::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIExternalDisplay"))
        return GetInterface(static_cast<roXIExternalDisplay*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int roOGLExternalDisplay::GetDisplayAt(int index, zString& name, unsigned& displayID) {
    if (index < 0) return -1;
    QScreen* screen = screen_at(unsigned(index) + 1);
    if (!screen) return -1;
    // The product name where the screen tells it, else the system's name for
    // it; with its size, as screens without a product name all look alike.
    QString label = screen->model().trimmed();
    if (label.isEmpty()) label = screen->name().trimmed();
    if (label.isEmpty()) label = "Unknown";
    const QSize size = screen->size();
    label += QString(" (%1 x %2)").arg(size.width()).arg(size.height());
    name = label.toUtf8().constData();
    displayID = unsigned(index) + 1;
    return 0;
}

int roOGLExternalDisplay::ActivateDisplay(unsigned displayID) {
    if (displayID == 0) return -22;
    QScreen* screen = screen_at(displayID);
    if (!screen) return -1;
    DisableDisplay();
    auto* window = new ExternalWindow(m_picture, screen);
    window->show();
    if (QWindow* handle = window->windowHandle()) {
        // Shown first so the window has a handle; then pinned to the screen's frame.
        handle->setScreen(screen);
        window->setGeometry(screen->geometry());
    }
    window->raise();
    window->activateWindow();
    m_window = window;
    return 0;
}

void roOGLExternalDisplay::DisableDisplay() {
    if (!m_window) return;
    QWidget* window = m_window;
    m_window = nullptr;
    delete window;
}
