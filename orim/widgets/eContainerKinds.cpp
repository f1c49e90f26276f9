#include "eContainerKinds.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

#include "appkit/akView.h"
#include "eOSData.h"
#include "ePatois.h"

namespace {

constexpr unsigned kTitle = z4CC("titl");

bool on_main_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs the change now on the main thread, else later there while the owner lives.
void on_main(const std::shared_ptr<int>& alive, std::function<void()> change) {
    if (on_main_thread()) {
        change();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<int> watch = alive;
    QMetaObject::invokeMethod(
        app,
        [watch, change = std::move(change)] {
            if (!watch.expired()) change();
        },
        Qt::QueuedConnection);
}

long long width_of(const zRect& r) {
    return (long long)r.right + 1 - r.left;
}

long long height_of(const zRect& r) {
    return (long long)r.bottom + 1 - r.top;
}

akRect ak_rect(long long x, long long y, long long width, long long height) {
    akRect r;
    r.x = double(x);
    r.y = double(y);
    r.width = double(std::max(0LL, width));
    r.height = double(std::max(0LL, height));
    return r;
}

// Keeps a widget filling its host whatever size the host is given.
class Fill : public QObject {
public:
    Fill(QWidget* host, QWidget* child) : QObject(host), fChild(child) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && fChild)
            fChild->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> fChild;
};

} // namespace

// ---- eTabView

struct eTabView::Native {
    akView* host = nullptr; // owned by its superview
    QPointer<QTabBar> bar;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

eTabView::eTabView(ePurse* purse, const zRecord& element)
    : eTabView_pi(purse, element), fNative(std::make_unique<Native>()) {}

eTabView::~eTabView() {
    // A window that never closed properly leaves the bar alive: it must not call into this view.
    if (fNative->bar) fNative->bar->disconnect();
}

void eTabView::tab_content_rect(const zRect& frame, zRect& out) {
    out = frame;
    switch (GetTabDirection()) {
    case kTabsSouth:
        out.bottom = SatInt((long long)out.bottom - fBarThickness);
        break;
    case kTabsEast:
        out.right = SatInt((long long)out.right - fBarThickness);
        break;
    case kTabsWest:
        out.left = SatInt((long long)out.left + fBarThickness);
        break;
    default:
        out.top = SatInt((long long)out.top + fBarThickness);
        break;
    }
}

void eTabView::tabs_changed() {
    on_main(fNative->alive, [this] {
        QTabBar* bar = fNative->bar;
        if (!bar) return;
        const QSignalBlocker quiet(bar);
        while (bar->count() > 0)
            bar->removeTab(bar->count() - 1);
        for (int i = 0; i < ChildCount(); ++i) {
            if (!UserCanSeeTab(i)) continue;
            const eView* child = Child(i);
            const char* key = child->AsCString(kTitle, "");
            const char* text = key && *key ? ePatois::Lookup(key) : nullptr;
            bar->addTab(QString::fromUtf8(text ? text : (key && *key ? key : child->Name())));
        }
        bar->setCurrentIndex(get_current_os_idx());
    });
}

void eTabView::show_current() {
    on_main(fNative->alive, [this] {
        if (QTabBar* bar = fNative->bar) {
            const QSignalBlocker quiet(bar);
            bar->setCurrentIndex(get_current_os_idx());
        }
    });
}

void eTabView::AttachToWindow() {
    if (!fNative->host && on_main_thread()) {
        eOSData data;
        GetOSData_Parent(data);
        auto* host = new akView(akRect(), true);
        auto* bar = new QTabBar(host->Widget());
        bar->setExpanding(false);
        bar->setDrawBase(true);
        switch (GetTabDirection()) {
        case kTabsSouth:
            bar->setShape(QTabBar::RoundedSouth);
            break;
        case kTabsEast:
            bar->setShape(QTabBar::RoundedEast);
            break;
        case kTabsWest:
            bar->setShape(QTabBar::RoundedWest);
            break;
        default:
            break;
        }
        host->Widget()->installEventFilter(new Fill(host->Widget(), bar));
        QObject::connect(bar, &QTabBar::currentChanged, [this](int n) {
            if (n < 0) return;
            GUI_LockWrite();
            set_current_tab_by_os_idx(n);
            GUI_UnlockWrite();
        });
        fNative->host = host;
        fNative->bar = bar;
        fControl.SetMacControl(host, data.view, data.window);
        fControl.SetGhosted(IsGhosted(true));
        fControl.SetVisible(IsVisible(true));
        tabs_changed();
        // The bar's own size across its side, with the tabs it now has.
        const QSize hint = bar->sizeHint();
        const int across = (bar->shape() == QTabBar::RoundedEast || bar->shape() == QTabBar::RoundedWest)
                               ? hint.width()
                               : hint.height();
        if (across > 0) fBarThickness = across;
        bar->show();
    }
    eTabView_pi::AttachToWindow();
}

void eTabView::DetachFromWindow() {
    if (fNative->bar) fNative->bar->disconnect();
    fNative->bar = nullptr;
    fNative->host = nullptr;
    fControl.Destroy();
    eTabView_pi::DetachFromWindow();
}

void eTabView::place_bar() {
    const zRect& f = Frame();
    const long long t = fBarThickness;
    zRect bar = f;
    switch (GetTabDirection()) {
    case kTabsSouth:
        bar.top = SatInt((long long)f.bottom + 1 - t);
        break;
    case kTabsEast:
        bar.left = SatInt((long long)f.right + 1 - t);
        break;
    case kTabsWest:
        bar.right = SatInt((long long)f.left + t - 1);
        break;
    default:
        bar.bottom = SatInt((long long)f.top + t - 1);
        break;
    }
    fControl.SetFrame(bar);
}

void eTabView::SetFrame(const zRect& rect) {
    eTabView_pi::SetFrame(rect);
    place_bar();
}

void eTabView::VisibilityChanged() {
    fControl.SetVisible(IsVisible(true));
    eTabView_pi::VisibilityChanged();
}

void eTabView::GhostedChanged() {
    fControl.SetGhosted(IsGhosted(true));
    eTabView_pi::GhostedChanged();
}

void eTabView::variable_changing(unsigned id, bool before, bool changed) {
    eTabView_pi::variable_changing(id, before, changed);
    if (!before && id == kCurrentTab) show_current();
}

// ---- eScrollView

namespace {

// Wheel turns over the scroll view (or anything in it that lets them pass).
class Wheel : public QObject {
public:
    Wheel(QObject* parent, eScrollView* view) : QObject(parent), fView(view) {}
    void Forget() { fView = nullptr; }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !fView) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        QPoint delta = wheel->pixelDelta();
        if (delta.isNull()) {
            fRest += wheel->angleDelta();
            delta = fRest * eScrollView::kWheelStep / 120;
            fRest -= delta * 120 / eScrollView::kWheelStep;
        }
        // Shift turns the wheel sideways; so does a view that only scrolls sideways.
        if ((wheel->modifiers() & Qt::ShiftModifier) || (!fView->HasVScroll() && delta.x() == 0))
            delta = QPoint(delta.y(), delta.x());
        if (!fView->HasHScroll()) delta.setX(0);
        if (!fView->HasVScroll()) delta.setY(0);
        if (delta.isNull()) return false;
        fView->GUI_LockWrite();
        fView->ScrollToClamped(fView->ScrollX() + delta.x(), fView->ScrollY() + delta.y());
        fView->GUI_UnlockWrite();
        return true;
    }

private:
    eScrollView* fView;
    QPoint fRest;
};

} // namespace

struct eScrollView::Native {
    akView* host = nullptr; // owned by its superview
    akView* clip = nullptr; // owned by the host
    QPointer<QScrollBar> vertical;
    QPointer<QScrollBar> horizontal;
    QPointer<Wheel> wheel;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

eScrollView::eScrollView(ePurse* purse, const zRecord& element)
    : eScrollView_pi(purse, element), fNative(std::make_unique<Native>()) {}

eScrollView::~eScrollView() {
    if (fNative->wheel) fNative->wheel->Forget();
    if (fNative->vertical) fNative->vertical->disconnect();
    if (fNative->horizontal) fNative->horizontal->disconnect();
}

void eScrollView::visible_rect(const zRect& frame, zRect& out) {
    out = frame;
    if (HasVScroll()) out.right = SatInt((long long)out.right - fBarThickness);
    if (HasHScroll()) out.bottom = SatInt((long long)out.bottom - fBarThickness);
}

void eScrollView::ScrollBy(int dx, int dy) {
    eScrollView_pi::ScrollBy(dx, dy);
    update_bars();
}

void eScrollView::ScrollToClamped(int x, int y) {
    const eView* child = Child(0);
    if (!child) return;
    zRect visible;
    visible_rect(Frame(), visible);
    const long long minX = std::min(0LL, width_of(visible) - width_of(child->Frame()));
    const long long minY = std::min(0LL, height_of(visible) - height_of(child->Frame()));
    ScrollTo(int(std::clamp<long long>(x, minX, 0)), int(std::clamp<long long>(y, minY, 0)));
}

void eScrollView::AttachToWindow() {
    if (!fNative->host && on_main_thread()) {
        eOSData data;
        eScrollView_pi::GetOSData_Parent(data);
        auto* host = new akView(akRect(), true);
        auto* clip = new akView(akRect(), true);
        host->AddSubview(clip);
        QWidget* hostWidget = host->Widget();
        fBarThickness = hostWidget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, hostWidget);
        auto make_bar = [this, hostWidget](Qt::Orientation orientation, bool wanted) -> QScrollBar* {
            if (!wanted) return nullptr;
            auto* bar = new QScrollBar(orientation, hostWidget);
            bar->setSingleStep(kWheelStep);
            QObject::connect(bar, &QScrollBar::valueChanged, [this, orientation](int value) {
                GUI_LockWrite();
                if (orientation == Qt::Vertical)
                    ScrollToClamped(ScrollX(), -value);
                else
                    ScrollToClamped(-value, ScrollY());
                GUI_UnlockWrite();
            });
            bar->show();
            return bar;
        };
        fNative->vertical = make_bar(Qt::Vertical, HasVScroll());
        fNative->horizontal = make_bar(Qt::Horizontal, HasHScroll());
        fNative->wheel = new Wheel(hostWidget, this);
        hostWidget->installEventFilter(fNative->wheel);
        fNative->host = host;
        fNative->clip = clip;
        fControl.SetMacControl(host, data.view, data.window);
        fControl.SetGhosted(IsGhosted(true));
        fControl.SetVisible(IsVisible(true));
    }
    // The children's native views go into the clipping area.
    eScrollView_pi::AttachToWindow();
}

void eScrollView::DetachFromWindow() {
    eScrollView_pi::DetachFromWindow();
    if (fNative->wheel) fNative->wheel->Forget();
    if (fNative->vertical) fNative->vertical->disconnect();
    if (fNative->horizontal) fNative->horizontal->disconnect();
    fNative->host = nullptr;
    fNative->clip = nullptr;
    fNative->vertical = nullptr;
    fNative->horizontal = nullptr;
    fNative->wheel = nullptr;
    fControl.Destroy();
}

int eScrollView::GetOSData_Parent(eOSData& out) {
    const int result = eScrollView_pi::GetOSData_Parent(out);
    if (fNative->clip) out.view = fNative->clip;
    return result;
}

void eScrollView::ClipToVisible(zRect& rect) {
    zRect visible;
    visible_rect(Frame(), visible);
    rect.left = std::max(rect.left, visible.left);
    rect.top = std::max(rect.top, visible.top);
    rect.right = std::min(rect.right, visible.right);
    rect.bottom = std::min(rect.bottom, visible.bottom);
    eScrollView_pi::ClipToVisible(rect);
}

void eScrollView::place_native() {
    const zRect& f = Frame();
    fControl.SetFrame(f);
    zRect visible;
    visible_rect(f, visible);
    const long long w = width_of(f), h = height_of(f);
    const long long vw = width_of(visible), vh = height_of(visible);
    if (fNative->clip)
        fNative->clip->SetFrame(
            ak_rect((long long)visible.left - f.left, (long long)visible.top - f.top, vw, vh));
    // The bars are plain widgets: placed on the main thread only.
    on_main(fNative->alive, [this, w, h, vw, vh] {
        if (fNative->vertical)
            fNative->vertical->setGeometry(int(w - fBarThickness), 0, fBarThickness, int(std::max(0LL, vh)));
        if (fNative->horizontal)
            fNative->horizontal->setGeometry(0, int(h - fBarThickness), int(std::max(0LL, vw)),
                                             fBarThickness);
        update_bars();
    });
}

void eScrollView::update_bars() {
    if (!on_main_thread()) {
        on_main(fNative->alive, [this] { update_bars(); });
        return;
    }
    const eView* child = Child(0);
    zRect visible;
    visible_rect(Frame(), visible);
    auto set = [](QScrollBar* bar, long long content, long long shown, int offset) {
        if (!bar) return;
        const QSignalBlocker quiet(bar);
        bar->setRange(0, int(std::clamp<long long>(content - shown, 0, kUnlimited)));
        bar->setPageStep(int(std::clamp<long long>(shown, 1, kUnlimited)));
        bar->setValue(-offset);
    };
    set(fNative->vertical, child ? height_of(child->Frame()) : 0, height_of(visible), ScrollY());
    set(fNative->horizontal, child ? width_of(child->Frame()) : 0, width_of(visible), ScrollX());
}

void eScrollView::SetFrame(const zRect& rect) {
    // The clipping area moves first: the children's native views are placed inside it.
    const zRect before = Frame();
    eView::SetFrame(rect);
    place_native();
    if (Frame() != before) Layout(Frame());
}

void eScrollView::VisibilityChanged() {
    fControl.SetVisible(IsVisible(true));
    eScrollView_pi::VisibilityChanged();
}

void eScrollView::GhostedChanged() {
    fControl.SetGhosted(IsGhosted(true));
    eScrollView_pi::GhostedChanged();
}
