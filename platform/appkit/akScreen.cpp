#include "appkit/akScreen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "appkit/akWindow.h"

namespace {

akRect from_qt(const QRect& r) {
    return akScreen::Flip(akRect{double(r.x()), double(r.y()), double(r.width()), double(r.height())});
}

bool fill(QScreen* screen, akScreen::Info* out) {
    if (!screen) return false;
    if (out) {
        out->frame = from_qt(screen->geometry());
        out->visibleFrame = from_qt(screen->availableGeometry());
    }
    return true;
}

} // namespace

int akScreen::Count() {
    if (!qGuiApp) return 0;
    return int(QGuiApplication::screens().size());
}

bool akScreen::Get(int index, Info* out) {
    if (!qGuiApp || index < 0) return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (index >= screens.size()) return false;
    return fill(screens[index], out);
}

bool akScreen::Main(Info* out) {
    if (!qGuiApp) return false;
    akWindow* key = akWindow::KeyWindow();
    if (key && ForWindow(key, out)) return true;
    return fill(QGuiApplication::primaryScreen(), out);
}

bool akScreen::ForWindow(const akWindow* window, Info* out) {
    if (!qGuiApp || !window) return false;
    QScreen* screen = window->NativeScreen();
    return fill(screen, out);
}

double akScreen::FirstScreenHeight() {
    if (!qGuiApp) return 0;
    QScreen* first = QGuiApplication::primaryScreen();
    return first ? double(first->geometry().height()) : 0;
}

akRect akScreen::Flip(const akRect& r) {
    return akRect{r.x, FirstScreenHeight() - (r.y + r.height), r.width, r.height};
}

akPoint akScreen::MouseLocation() {
    if (!qGuiApp) return akPoint{};
    QPoint p = QCursor::pos();
    return akPoint{double(p.x()), FirstScreenHeight() - double(p.y())};
}
