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

// The screens a mirror may cover (all but the main one), numbered as they are now.
std::vector<QScreen*> offered_screens(roScreenNumbers& numbers) {
    std::vector<QScreen*> offered;
    std::vector<const void*> seen;
    if (qGuiApp) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (int i = 1; i < screens.size(); ++i) {
            offered.push_back(screens[i]);
            seen.push_back(screens[i]);
        }
    }
    numbers.Update(seen);
    return offered;
}

// One numbering for the process: every document's mirror names a screen alike.
roScreenNumbers& screen_numbers() {
    static roScreenNumbers numbers;
    return numbers;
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
    const std::vector<QScreen*> offered = offered_screens(screen_numbers());
    if (unsigned(index) >= offered.size()) return -1;
    QScreen* screen = offered[size_t(index)];
    // The product name where the screen tells it, else the system's name for
    // it; with its size, as screens without a product name all look alike.
    QString label = screen->model().trimmed();
    if (label.isEmpty()) label = screen->name().trimmed();
    if (label.isEmpty()) label = "Unknown";
    const QSize size = screen->size();
    label += QString(" (%1 x %2)").arg(size.width()).arg(size.height());
    name = label.toUtf8().constData();
    displayID = screen_numbers().NumberOf(screen);
    return 0;
}

int roOGLExternalDisplay::ActivateDisplay(unsigned displayID) {
    if (displayID == 0) return -22;
    offered_screens(screen_numbers());
    auto* screen = static_cast<QScreen*>(const_cast<void*>(screen_numbers().ScreenOf(displayID)));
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

// ---- screen numbers

void roScreenNumbers::Update(const std::vector<const void*>& screens) {
    std::vector<std::pair<const void*, unsigned>> kept;
    for (const void* screen : screens) {
        unsigned number = NumberOf(screen);
        if (number == 0) number = m_next++;
        kept.emplace_back(screen, number);
    }
    m_numbers = std::move(kept);
}

unsigned roScreenNumbers::NumberOf(const void* screen) const {
    for (const auto& [known, number] : m_numbers)
        if (known == screen) return number;
    return 0;
}

const void* roScreenNumbers::ScreenOf(unsigned number) const {
    for (const auto& [screen, known] : m_numbers)
        if (known == number) return screen;
    return nullptr;
}
