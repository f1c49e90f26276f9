#include "appkit/akWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QMoveEvent>
#include <QShowEvent>
#include <QTimer>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "appkit/akScreen.h"
#include "appkit/akView.h"
#include "graphics/grImage.h"

namespace {

std::vector<akWindow*>& registry() {
    static std::vector<akWindow*> windows;
    return windows;
}

int round_int(double v) {
    return int(std::lround(v));
}

int clamp_size(double v) {
    if (!(v > 0)) return 0;
    if (v > QWIDGETSIZE_MAX) return QWIDGETSIZE_MAX;
    return round_int(v);
}

Qt::WindowFlags flags_for(unsigned style, int level, bool popup) {
    // A tool window stays out of the task bar and the desktop's window lists.
    Qt::WindowFlags flags = popup ? Qt::Tool : Qt::Window;
    if (popup || !(style & akWindow::kTitled)) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (style & akWindow::kClosable) flags |= Qt::WindowCloseButtonHint;
        if (style & akWindow::kMiniaturizable) flags |= Qt::WindowMinimizeButtonHint;
        if (style & akWindow::kResizable) flags |= Qt::WindowMaximizeButtonHint;
    }
    if (level > akWindow::kNormalLevel) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

} // namespace

namespace {

// Hands every mouse-down to the window it is aimed at before the toolkit
// delivers it (once, however far the press propagates).
class akMouseDownFilter : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) fLast = nullptr;
        if (event->type() != QEvent::MouseButtonPress || !target->isWidgetType()) return false;
        // A press the receiver ignores travels on to its parents: take it at its first stop.
        auto* press = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(target);
        if (press == fLast && fLastTarget && widget->isAncestorOf(fLastTarget)) return false;
        fLast = press;
        fLastTarget = widget;
        if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) return false;
        QWidget* top = static_cast<QWidget*>(target)->window();
        akWindow* window = akWindow::FromWidget(top);
        if (!window) return false;
        akEvent e;
        e.type = press->button() == Qt::LeftButton ? akEvent::kLeftMouseDown : akEvent::kRightMouseDown;
        QPointF global = press->globalPosition();
        e.locationOnScreen = akPoint{global.x(), akScreen::FirstScreenHeight() - global.y()};
        e.modifierFlags = akEvent::ModifierFlagsFromQt(unsigned(press->modifiers()));
        window->SendEvent(e);
        return false;
    }

private:
    const QMouseEvent* fLast = nullptr;
    QPointer<QWidget> fLastTarget;
};

void install_mouse_down_filter() {
    static akMouseDownFilter* filter = nullptr;
    if (filter || !QCoreApplication::instance()) return;
    filter = new akMouseDownFilter;
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace

class akWindowWidget : public QWidget {
public:
    explicit akWindowWidget(akWindow* owner) : fOwner(owner) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAttribute(Qt::WA_QuitOnClose, false);
        setAutoFillBackground(true);
    }
    akWindow* fOwner;
    // The size the program last gave the window while its frame waits for the decorations.
    QSize fPendingSize;
    bool fWasMinimized = false;
    bool fWasActive = false;
    bool fForwarding = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        // The close button only asks; the owner decides whether the window goes.
        event->ignore();
        if (fOwner && !fOwner->fClosing) fOwner->PerformClose();
    }
    void moveEvent(QMoveEvent*) override {
        if (fOwner) fOwner->apply_pending_frame();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!fOwner || !fOwner->fFramePending) return;
        // The window manager tells its decorations some time after mapping.
        // The count lives in the connection, which goes with the timer (or this window).
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, tries = 0]() mutable {
            if (fOwner) fOwner->apply_pending_frame();
            if (!fOwner || !fOwner->fFramePending || ++tries >= 150) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(20);
    }
    void resizeEvent(QResizeEvent*) override {
        if (!fOwner) return;
        fOwner->apply_pending_frame();
        fOwner->layout_bars();
        if (fOwner->fDelegate) fOwner->fDelegate->WindowDidResize(fOwner);
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (!fOwner) return;
        if (event->type() == QEvent::WindowStateChange) {
            bool minimized = isMinimized();
            if (minimized != fWasMinimized) {
                fWasMinimized = minimized;
                if (fOwner->fDelegate) {
                    if (minimized)
                        fOwner->fDelegate->WindowDidMiniaturize(fOwner);
                    else
                        fOwner->fDelegate->WindowDidDeminiaturize(fOwner);
                }
            }
        } else if (event->type() == QEvent::ActivationChange) {
            bool active = isActiveWindow();
            if (active != fWasActive) {
                fWasActive = active;
                if (fOwner->fDelegate) {
                    if (active)
                        fOwner->fDelegate->WindowDidBecomeKey(fOwner);
                    else
                        fOwner->fDelegate->WindowDidResignKey(fOwner);
                }
            }
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // No view has the focus: the content view gets the key. A key it leaves
        // comes back here as the content's parent and goes no further.
        if (!fForwarding && fOwner && fOwner->fContentView && fOwner->fContentView->Widget()) {
            fForwarding = true;
            QCoreApplication::sendEvent(fOwner->fContentView->Widget(), event);
            fForwarding = false;
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

akWindow::akWindow(const akRect& contentRect, unsigned styleMask)
    : fWidget(new akWindowWidget(this)), fStyleMask(styleMask) {
    fWidget->setWindowFlags(flags_for(fStyleMask, fLevel, false));
    SetContentView(new akView(akRect{0, 0, contentRect.width, contentRect.height}, true));
    akRect tl = akScreen::Flip(contentRect);
    fWidget->setGeometry(round_int(tl.x), round_int(tl.y), std::max(1, round_int(contentRect.width)),
                         std::max(1, round_int(contentRect.height)));
    apply_size_limits();
    layout_bars();
    registry().push_back(this);
    install_mouse_down_filter();
}

akWindow::~akWindow() {
    auto& windows = registry();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    fDelegate = nullptr;
    fWidget->fOwner = nullptr;
    // Sheets still on this window become windows of their own again.
    for (akWindow* other : windows)
        if (other->fSheetParent == this) other->EndSheet();
    delete fContentView;
    fContentView = nullptr;
    delete fWidget;
}

QWidget* akWindow::Widget() const {
    return fWidget;
}

QWidget* akWindow::content_parent() const {
    return fWidget;
}

namespace {

int bar_height(const QWidget* bar) {
    return bar ? std::max(bar->sizeHint().height(), bar->minimumHeight()) : 0;
}

} // namespace

double akWindow::bars_height() const {
    return bar_height(fMenuBar) + bar_height(fToolBar);
}

void akWindow::layout_bars() {
    int w = fWidget->width();
    int y = 0;
    if (fMenuBar) {
        int h = bar_height(fMenuBar);
        fMenuBar->setGeometry(0, y, w, h);
        y += h;
    }
    if (fToolBar) {
        int h = bar_height(fToolBar);
        fToolBar->setGeometry(0, y, w, h);
        y += h;
    }
    if (fContentView) {
        int h = std::max(0, fWidget->height() - y);
        fContentView->fFrame = akRect{0, 0, double(w), double(h)};
        fContentView->Widget()->setGeometry(0, y, w, h);
    }
}

void akWindow::SetContentView(akView* view) {
    if (view == fContentView) return;
    if (fContentView) {
        fContentView->fWindow = nullptr;
        delete fContentView;
    }
    fContentView = view;
    if (view) {
        if (view->Superview()) view->RemoveFromSuperview();
        view->fWindow = this;
        view->attach_widget(fWidget);
        layout_bars();
    }
}

void akWindow::SetMenuBarWidget(QWidget* widget) {
    if (fMenuBar == widget) return;
    delete fMenuBar;
    fMenuBar = widget;
    if (widget) {
        widget->setParent(fWidget);
        widget->show();
    }
    layout_bars();
}

void akWindow::SetToolBarWidget(QWidget* widget) {
    if (fToolBar == widget) return;
    delete fToolBar;
    fToolBar = widget;
    if (widget) {
        widget->setParent(fWidget);
        widget->show();
    }
    layout_bars();
}

namespace {

// The decorations last measured on a shown window: a hidden window will get
// the same ones when the window manager maps it.
int gLastMargins[4] = {0, 0, 0, 0};

} // namespace

void akWindow::frame_margins(int margins[4]) const {
    if (fWidget->isVisible() && !fWidget->isFullScreen()) {
        QRect outer = fWidget->frameGeometry();
        QRect inner = fWidget->geometry();
        margins[0] = inner.x() - outer.x();
        margins[1] = inner.y() - outer.y();
        margins[2] = outer.right() - inner.right();
        margins[3] = outer.bottom() - inner.bottom();
        if (margins[0] || margins[1] || margins[2] || margins[3]) {
            std::copy(margins, margins + 4, gLastMargins);
            return;
        }
        // Shown, but the window manager has not told its decorations yet.
        if (fStyleMask & kTitled) std::copy(gLastMargins, gLastMargins + 4, margins);
        return;
    }
    if (fWidget->isVisible() || !(fStyleMask & kTitled)) {
        std::fill(margins, margins + 4, 0);
        return;
    }
    std::copy(gLastMargins, gLastMargins + 4, margins);
}

akRect akWindow::Frame() const {
    int m[4];
    frame_margins(m);
    QRect r = fWidget->geometry().adjusted(-m[0], -m[1], m[2], m[3]);
    return akScreen::Flip(akRect{double(r.x()), double(r.y()), double(r.width()), double(r.height())});
}

void akWindow::BeginSheet(akWindow* parent) {
    if (!parent || parent == this) return;
    if (fSheetParent != parent) {
        // A window-modal dialog of the parent: it stays above it and blocks its input.
        QRect geometry = fWidget->geometry();
        fWidget->setParent(parent->fWidget, flags_for(fStyleMask, fLevel, fPopupLook) | Qt::Dialog);
        fWidget->setGeometry(geometry);
        fSheetParent = parent;
    }
    fWidget->setWindowModality(Qt::WindowModal);
    fWidget->show();
    fWidget->raise();
    fWidget->activateWindow();
}

void akWindow::EndSheet() {
    if (!fSheetParent) return;
    fWidget->hide();
    fWidget->setWindowModality(Qt::NonModal);
    QRect geometry = fWidget->geometry();
    fWidget->setParent(nullptr, flags_for(fStyleMask, fLevel, fPopupLook));
    fWidget->setGeometry(geometry);
    fSheetParent = nullptr;
}

void akWindow::SetFullScreen(bool fullScreen) {
    if (fullScreen == fWidget->isFullScreen()) return;
    if (!fWidget->isVisible()) {
        // Takes effect when the window is shown.
        if (fullScreen) fNormalFrame = Frame();
        fWidget->setWindowState(fullScreen ? (fWidget->windowState() | Qt::WindowFullScreen)
                                           : (fWidget->windowState() & ~Qt::WindowFullScreen));
        return;
    }
    if (fullScreen) {
        fNormalFrame = Frame();
        fWidget->showFullScreen();
    } else {
        fWidget->showNormal();
        // Changing the window's level re-creates it at its full-screen size: put it back.
        if (fNormalFrame.width > 0) SetFrame(fNormalFrame, true);
    }
}

bool akWindow::IsFullScreen() const {
    return fWidget->isFullScreen();
}

void akWindow::SetFrame(const akRect& frame, bool display, bool) {
    // The window's decorations (when a window manager adds any) are outside the widget.
    int m[4];
    frame_margins(m);
    int left = m[0], top = m[1], right = m[2], bottom = m[3];
    fFramePending = (fStyleMask & kTitled) && !fWidget->isFullScreen() && !measured_margins();
    if (fFramePending) fPendingFrame = frame;
    akRect tl = akScreen::Flip(frame);
    int w = std::max(1, round_int(frame.width) - left - right);
    int h = std::max(1, round_int(frame.height) - top - bottom);
    QSize before = fWidget->size();
    if (!(fStyleMask & kResizable)) fWidget->setFixedSize(w, h);
    fWidget->setGeometry(round_int(tl.x) + left, round_int(tl.y) + top, w, h);
    fWidget->fPendingSize = fWidget->size();
    layout_bars();
    // A hidden widget hears of its new size only when shown; the delegate hears now.
    if (!fWidget->isVisible() && fWidget->size() != before && fDelegate) fDelegate->WindowDidResize(this);
    if (display) fWidget->update();
}

void akWindow::SetFrameAroundContent(const akRect& frame) {
    akRect tl = akScreen::Flip(frame);
    int w = std::max(1, round_int(frame.width));
    int h = std::max(1, round_int(frame.height));
    if (!(fStyleMask & kResizable)) fWidget->setFixedSize(w, h);
    fWidget->setGeometry(round_int(tl.x), round_int(tl.y), w, h);
    fFramePending = false;
    layout_bars();
}

bool akWindow::measured_margins() const {
    if (!fWidget->isVisible() || fWidget->isFullScreen()) return false;
    return fWidget->frameGeometry() != fWidget->geometry();
}

void akWindow::apply_pending_frame() {
    if (!fFramePending) return;
    // Resized by someone else since (the user, before the window manager framed the window):
    // the frame the program asked for is stale, and putting it back would undo the user's size.
    if (fWidget->size() != fWidget->fPendingSize) {
        fFramePending = false;
        return;
    }
    if (!measured_margins()) return;
    fFramePending = false;
    SetFrame(fPendingFrame, true);
}

void akWindow::SetFrameOrigin(const akPoint& origin) {
    akRect f = Frame();
    f.x = origin.x;
    f.y = origin.y;
    SetFrame(f, true);
}

akRect akWindow::ContentRect() const {
    QRect inner = fWidget->geometry();
    int bars = int(bars_height());
    akRect tl{double(inner.x()), double(inner.y() + bars), double(inner.width()),
              double(std::max(0, inner.height() - bars))};
    return akScreen::Flip(tl);
}

double akWindow::TitleBarHeight() const {
    double content = fContentView ? fContentView->Frame().height : 0;
    return Frame().height - content;
}

void akWindow::apply_size_limits() {
    if (!(fStyleMask & kResizable)) {
        fWidget->setFixedSize(fWidget->size());
        return;
    }
    int m[4];
    frame_margins(m);
    int dw = m[0] + m[2];
    int dh = m[1] + m[3];
    fWidget->setMinimumSize(clamp_size(fMinSize.width - dw), clamp_size(fMinSize.height - dh));
    fWidget->setMaximumSize(clamp_size(fMaxSize.width - dw), clamp_size(fMaxSize.height - dh));
}

void akWindow::SetMinSize(const akSize& size) {
    fMinSize = size;
    apply_size_limits();
}

void akWindow::SetMaxSize(const akSize& size) {
    fMaxSize = size;
    apply_size_limits();
}

void akWindow::SetStyleMask(unsigned mask) {
    if (mask == fStyleMask) return;
    bool visible = fWidget->isVisible();
    fStyleMask = mask;
    if (mask & kResizable) {
        fWidget->setMinimumSize(0, 0);
        fWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    fWidget->setWindowFlags(flags_for(fStyleMask, fLevel, fPopupLook)); // hides the window
    apply_size_limits();
    if (visible) fWidget->show();
}

void akWindow::SetPopupLook() {
    if (fPopupLook) return;
    fPopupLook = true;
    const bool visible = fWidget->isVisible();
    // The background stays the window's colour: without a compositing
    // desktop a clear one shows black wherever the content draws nothing.
    fWidget->setWindowOpacity(1.0);
    fWidget->setWindowFlags(flags_for(fStyleMask, fLevel, true)); // hides the window
    if (visible) fWidget->show();
}

void akWindow::SetLevel(int level) {
    if (level == fLevel) return;
    fLevel = level;
    Qt::WindowFlags flags = flags_for(fStyleMask, fLevel, fPopupLook);
    if (fWidget->isVisible() && fWidget->windowHandle()) {
        // Told to the shown window as it is: re-creating it would lose its
        // place and its full-screen state.
        fWidget->overrideWindowFlags(flags);
        fWidget->windowHandle()->setFlags(flags);
        return;
    }
    fWidget->setWindowFlags(flags);
}

void akWindow::SetTitle(const char* utf8) {
    fWidget->setWindowTitle(QString::fromUtf8(utf8 ? utf8 : ""));
}

std::string akWindow::Title() const {
    QByteArray bytes = fWidget->windowTitle().toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void akWindow::SetRepresentedFilename(const char* path) {
    fRepresentedFilename = path ? path : "";
    fWidget->setWindowFilePath(QString::fromStdString(fRepresentedFilename));
}

void akWindow::MakeKeyAndOrderFront() {
    fWidget->show();
    fWidget->raise();
    fWidget->activateWindow();
    if (fContentView && !fWidget->focusWidget()) fContentView->MakeFirstResponder();
}

void akWindow::OrderOut() {
    fWidget->hide();
}

void akWindow::Close() {
    if (fClosing) return;
    fClosing = true;
    if (fDelegate) fDelegate->WindowWillClose(this);
    fWidget->hide();
    fClosing = false;
}

void akWindow::PerformClose() {
    if (fDelegate && !fDelegate->WindowShouldClose(this)) return;
    Close();
}

bool akWindow::IsVisible() const {
    return fWidget->isVisible() && !fWidget->isMinimized();
}

bool akWindow::IsKeyWindow() const {
    return fWidget->isVisible() && fWidget->isActiveWindow();
}

bool akWindow::CanBecomeKeyWindow() const {
    return true;
}

bool akWindow::IsMiniaturized() const {
    return fWidget->isMinimized();
}

void akWindow::Miniaturize() {
    if (fWidget->isMinimized()) return;
    if (fDelegate) fDelegate->WindowWillMiniaturize(this);
    fWidget->setWindowState(fWidget->windowState() | Qt::WindowMinimized);
}

void akWindow::Deminiaturize() {
    if (!fWidget->isMinimized()) return;
    fWidget->setWindowState(fWidget->windowState() & ~Qt::WindowMinimized);
}

void akWindow::Zoom() {
    fWidget->setWindowState(fWidget->windowState() ^ Qt::WindowMaximized);
}

bool akWindow::IsZoomed() const {
    return fWidget->isMaximized();
}

void akWindow::DisplayIfNeeded() {
    QCoreApplication::sendPostedEvents(fWidget, QEvent::UpdateRequest);
}

void akWindow::Display() {
    fWidget->repaint();
}

namespace {

grImage* image_from(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return nullptr;
    grImage* out = grImageCreate(image.width(), image.height());
    if (!out) return nullptr;
    int rowBytes = 0;
    unsigned char* pixels = grImageGetPixels(out, &rowBytes);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels + size_t(y) * size_t(rowBytes), image.constScanLine(y), size_t(image.width()) * 4);
    return out;
}

} // namespace

grImage* akWindow::CreateImage() const {
    return image_from(fWidget->grab().toImage());
}

grImage* akWindow::CreateScreenImage() const {
    if (!fWidget->isVisible()) return nullptr;
    QScreen* screen = NativeScreen();
    if (!screen) return nullptr;
    return image_from(screen->grabWindow(fWidget->winId()).toImage());
}

QScreen* akWindow::NativeScreen() const {
    QScreen* screen = fWidget->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

akWindow* akWindow::FromWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    auto* w = dynamic_cast<const akWindowWidget*>(widget->window());
    return w ? w->fOwner : nullptr;
}

akWindow* akWindow::KeyWindow() {
    for (akWindow* w : registry())
        if (w->IsKeyWindow()) return w;
    return nullptr;
}

std::vector<akWindow*> akWindow::Windows() {
    return registry();
}
