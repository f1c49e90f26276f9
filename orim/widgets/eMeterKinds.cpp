#include "eMeterKinds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "eViewHandle.h"
#include "ewAudioMeter_XI.h"
#include "ewRangeSlider_XI.h"
#include "zPoint.h"

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kMinValue = z4CC("SMiN");
constexpr unsigned kMaxValue = z4CC("SMaX");
constexpr unsigned kSelectedMin = z4CC("sMIN");
constexpr unsigned kSelectedMax = z4CC("sMAX");
constexpr unsigned kLockToSelection = z4CC("lSmm");
constexpr unsigned kHeadTracksSelection = z4CC("hTsM");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackEnd = z4CC("trkE");
constexpr char kQuiet = 2;

bool is_vertical(const eView& view, const char* dflt) {
    return std::strcmp(view.AsCString(eView::kDirection, dflt), "v") == 0;
}

} // namespace

// ---- ewAudioMeter

class ewAudioMeter::Handle : public eViewHandle<ewAudioMeter_XI, ewAudioMeter> {
public:
    struct State {
        float level = 0;
        float peak = 0;
        bool clip = false;
    };

    explicit Handle(ewAudioMeter* view) : eViewHandle(view) { fClock.start(); }

    void Reset() override {
        {
            const std::lock_guard<std::mutex> hold(fLock);
            fState = State();
            fPeakAt = 0;
        }
        schedule();
    }

    void SetLevel(bool over, float level) override {
        if (!std::isfinite(level)) level = 0;
        level = std::clamp(level, 0.0f, 1.0f);
        {
            const std::lock_guard<std::mutex> hold(fLock);
            const qint64 now = fClock.elapsed();
            fState.level = level;
            if (level >= fState.peak || now - fPeakAt > kPeakHoldMs) {
                fState.peak = level;
                fPeakAt = now;
            }
            if (over) fState.clip = true;
        }
        schedule();
    }

    State Snapshot() {
        const std::lock_guard<std::mutex> hold(fLock);
        return fState;
    }

    void ClearClip() {
        const std::lock_guard<std::mutex> hold(fLock);
        fState.clip = false;
        fState.peak = fState.level;
    }

    // Main thread.
    void SetWidget(QWidget* widget) { fWidget = widget; }

private:
    // One repaint is pending at a time, and none comes sooner than a frame
    // after the last: a flood of levels costs one repaint per frame.
    void schedule() {
        if (fPending.exchange(true)) return;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            fPending = false;
            return;
        }
        AddRef();
        QMetaObject::invokeMethod(
            app,
            [this] {
                const qint64 wait = std::max<qint64>(0, kFrameMs - (fClock.elapsed() - fLastRepaint));
                QTimer::singleShot(int(wait), QCoreApplication::instance(), [this] {
                    fPending = false;
                    fLastRepaint = fClock.elapsed();
                    if (fWidget) fWidget->update();
                    Release();
                });
            },
            Qt::QueuedConnection);
    }

    std::mutex fLock;
    State fState;
    qint64 fPeakAt = 0;
    QElapsedTimer fClock;
    std::atomic<bool> fPending{false};
    qint64 fLastRepaint = -kFrameMs; // main thread
    QPointer<QWidget> fWidget;       // main thread
};

namespace {

class MeterWidget : public QWidget {
public:
    MeterWidget(ewAudioMeter::Handle* handle, QWidget* parent) : QWidget(parent), fHandle(handle) {
        fHandle->AddRef();
        setProperty("paints", 0);
    }
    ~MeterWidget() override { fHandle->Release(); }
    void SetVertical(bool vertical) {
        fVertical = vertical;
        update();
    }
    QSize sizeHint() const override { return fVertical ? QSize(10, 80) : QSize(80, 10); }
    QSize minimumSizeHint() const override { return fVertical ? QSize(6, 30) : QSize(30, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ewAudioMeter::Handle::State s = fHandle->Snapshot();
        QPainter p(this);
        const int length = fVertical ? height() : width();
        const int clipSize = std::min(kClipMark, length / 4);
        const int barLength = std::max(0, length - clipSize - 1);
        // Along the axis from the quiet end: bar, then the clip mark at the far end.
        auto along = [&](int from, int size) {
            return fVertical ? QRect(0, height() - from - size, width(), size)
                             : QRect(from, 0, size, height());
        };
        p.fillRect(rect(), QColor(24, 24, 24));
        QLinearGradient gradient(fVertical ? QPointF(0, height()) : QPointF(0, 0),
                                 fVertical ? QPointF(0, height() - barLength) : QPointF(barLength, 0));
        gradient.setColorAt(0.0, QColor(40, 190, 70));
        gradient.setColorAt(0.75, QColor(220, 210, 40));
        gradient.setColorAt(1.0, QColor(230, 50, 40));
        const int filled = int(std::lround(s.level * barLength));
        if (filled > 0) p.fillRect(along(0, filled), gradient);
        if (s.peak > 0) {
            const int at =
                std::clamp(int(std::lround(s.peak * barLength)) - 2, 0, std::max(0, barLength - 2));
            p.fillRect(along(at, 2), QColor(240, 240, 240));
        }
        p.fillRect(along(length - clipSize, clipSize), s.clip ? QColor(255, 30, 30) : QColor(70, 30, 30));
        setProperty("paints", property("paints").toInt() + 1);
        setProperty("painted_level", double(s.level));
        setProperty("painted_peak", double(s.peak));
        setProperty("painted_clip", s.clip);
    }
    void mousePressEvent(QMouseEvent* event) override {
        fHandle->ClearClip();
        update();
        event->accept();
    }

private:
    static constexpr int kClipMark = 8;
    ewAudioMeter::Handle* fHandle;
    bool fVertical = true;
};

} // namespace

ewAudioMeter::ewAudioMeter(ePurse* purse, const zRecord& element)
    : eWidgetView(purse, element), fHandle(new Handle(this)) {}

ewAudioMeter::~ewAudioMeter() {
    fHandle->Forget();
    fHandle->Release();
}

int ewAudioMeter::QueryInterface(const char* name, void** out) {
    if (fHandle->QueryInterface(name, out) == 0) return 0;
    return eWidgetView::QueryInterface(name, out);
}

QWidget* ewAudioMeter::make_widget(QWidget* parent) {
    auto* meter = new MeterWidget(fHandle, parent);
    fHandle->SetWidget(meter);
    return meter;
}

bool ewAudioMeter::watches(unsigned id) const {
    return id == kDirection || eWidgetView::watches(id);
}

void ewAudioMeter::data_to_widget(unsigned) {
    static_cast<MeterWidget*>(Widget())->SetVertical(is_vertical(*this, "v"));
}

// ---- ewRangeSlider

class ewRangeSlider::Handle : public eViewHandle<ewRangeSlider_XI, ewRangeSlider> {
public:
    using eViewHandle::eViewHandle;
    void SetLockToSelection(int on) override { mode(kLockToSelection, on); }
    void SetHeadTracksSelection(int on) override { mode(kHeadTracksSelection, on); }
    double Value() override { return get(kValue, kMinValue); }
    void SetValue(double v, int quiet) override { set(kValue, v, quiet); }
    double SelectedMin() override { return get(kSelectedMin, kMinValue); }
    void SetSelectedMin(double v, int quiet) override { set(kSelectedMin, v, quiet); }
    double SelectedMax() override { return get(kSelectedMax, kMaxValue); }
    void SetSelectedMax(double v, int quiet) override { set(kSelectedMax, v, quiet); }
    double Min() override { return get(kMinValue, 0); }
    void SetMin(double v, int quiet) override { set(kMinValue, v, quiet); }
    double Max() override { return get(kMaxValue, 0); }
    void SetMax(double v, int quiet) override { set(kMaxValue, v, quiet); }

private:
    // An unset mark or head stands at its end of the span.
    double get(unsigned id, unsigned fallback) {
        ewRangeSlider* view = owner();
        if (!view) return 0;
        if (view->ExistsID(id) || fallback == 0) return view->AsDouble(id, 0);
        return view->AsDouble(fallback, fallback == kMaxValue ? 1 : 0);
    }
    void set(unsigned id, double v, int quiet) {
        if (ewRangeSlider* view = owner()) view->SetValueOf(id, v, quiet);
    }
    void mode(unsigned id, int on) {
        if (ewRangeSlider* view = owner()) view->SetMode(id, on);
    }
};

namespace {

class RangeWidget : public QWidget {
public:
    RangeWidget(ewRangeSlider* view, QWidget* parent) : QWidget(parent), fView(view) {
        setFocusPolicy(Qt::StrongFocus);
    }
    void Forget() { fView = nullptr; }
    void Show(double min, double max, double head, double in, double out) {
        fMin = min;
        fMax = max;
        fHead = head;
        fIn = in;
        fOut = out;
        update();
    }
    QSize sizeHint() const override { return QSize(200, 26); }
    QSize minimumSizeHint() const override { return QSize(60, 22); }

    // Pixels from the widget's left to a value, and back.
    double x_of(double v) const {
        const double span = fMax - fMin;
        const double t = span > 0 ? (v - fMin) / span : 0;
        return kMargin + t * std::max(1, width() - 2 * kMargin);
    }
    double value_at(int x) const {
        const double t = double(x - kMargin) / std::max(1, width() - 2 * kMargin);
        return fMin + std::clamp(t, 0.0, 1.0) * (fMax - fMin);
    }

    static constexpr int kMargin = 7;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int mid = height() / 2;
        const QPalette& pal = palette();
        p.fillRect(QRect(kMargin, mid - 2, width() - 2 * kMargin, 4), pal.color(QPalette::Mid));
        const double a = std::clamp(x_of(fIn), 0.0, double(width()));
        const double b = std::clamp(x_of(fOut), 0.0, double(width()));
        p.fillRect(QRectF(a, mid - 3, std::max(0.0, b - a), 6), pal.color(QPalette::Highlight));
        // The marks: brackets below the track.
        p.setPen(QPen(pal.color(QPalette::WindowText), 2));
        p.drawLine(QPointF(a, mid), QPointF(a, height() - 2));
        p.drawLine(QPointF(a, height() - 2), QPointF(a + 4, height() - 2));
        p.drawLine(QPointF(b, mid), QPointF(b, height() - 2));
        p.drawLine(QPointF(b, height() - 2), QPointF(b - 4, height() - 2));
        // The head: a line over the whole height with a knob on top.
        const double h = x_of(fHead);
        p.setPen(QPen(QColor(220, 60, 40), 2));
        p.drawLine(QPointF(h, 2), QPointF(h, height() - 2));
        p.setBrush(QColor(220, 60, 40));
        p.drawPolygon(QPolygonF({QPointF(h - 5, 0), QPointF(h + 5, 0), QPointF(h, 6)}));
        if (hasFocus()) {
            p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    // The upper half moves the head; the lower half takes the nearest mark
    // within reach, else the head.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !fView) return;
        const int x = int(event->position().x());
        fPart = ewRangeSlider::kHead;
        if (event->position().y() > height() / 2) {
            const double toIn = std::abs(x - x_of(fIn)), toOut = std::abs(x - x_of(fOut));
            if (std::min(toIn, toOut) <= kReach)
                fPart = toIn < toOut ? ewRangeSlider::kIn : ewRangeSlider::kOut;
        }
        fDragging = true;
        fView->UserTrack(true, x, int(event->position().y()));
        if (fView) fView->UserMove(fPart, value_at(x));
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (fDragging && fView) fView->UserMove(fPart, value_at(int(event->position().x())));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!fDragging || event->button() != Qt::LeftButton) return;
        fDragging = false;
        if (!fView) return;
        fView->UserMove(fPart, value_at(int(event->position().x())));
        if (fView) fView->UserTrack(false, int(event->position().x()), int(event->position().y()));
    }
    void keyPressEvent(QKeyEvent* event) override {
        const double step = (fMax - fMin) / 100;
        if (!fView || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
            QWidget::keyPressEvent(event);
            return;
        }
        fView->UserMove(ewRangeSlider::kHead, fHead + (event->key() == Qt::Key_Left ? -step : step));
    }

private:
    static constexpr int kReach = 8;
    ewRangeSlider* fView;
    double fMin = 0, fMax = 1, fHead = 0, fIn = 0, fOut = 1;
    ewRangeSlider::Part fPart = ewRangeSlider::kHead;
    bool fDragging = false;
};

RangeWidget* range_widget(QWidget* widget) {
    return static_cast<RangeWidget*>(widget);
}

} // namespace

ewRangeSlider::ewRangeSlider(ePurse* purse, const zRecord& element)
    : eWidgetView(purse, element), fHandle(new Handle(this)) {}

ewRangeSlider::~ewRangeSlider() {
    if (QWidget* widget = Widget()) range_widget(widget)->Forget();
    fHandle->Forget();
    fHandle->Release();
}

void ewRangeSlider::destroyCocoaView() {
    if (QWidget* widget = Widget()) range_widget(widget)->Forget();
    eWidgetView::destroyCocoaView();
}

int ewRangeSlider::QueryInterface(const char* name, void** out) {
    if (fHandle->QueryInterface(name, out) == 0) return 0;
    return eWidgetView::QueryInterface(name, out);
}

QWidget* ewRangeSlider::make_widget(QWidget* parent) {
    return new RangeWidget(this, parent);
}

bool ewRangeSlider::watches(unsigned id) const {
    return id == kValue || id == kMinValue || id == kMaxValue || id == kSelectedMin || id == kSelectedMax ||
           eWidgetView::watches(id);
}

void ewRangeSlider::data_to_widget(unsigned) {
    const double min = AsDouble(kMinValue, 0), max = AsDouble(kMaxValue, 1);
    range_widget(Widget())->Show(min, max, AsDouble(kValue, min), AsDouble(kSelectedMin, min),
                                 AsDouble(kSelectedMax, max));
}

void ewRangeSlider::SetValueOf(unsigned id, double value, int quiet) {
    if (!std::isfinite(value)) return;
    SetDouble(id, value, quiet ? kQuiet : 0);
}

void ewRangeSlider::SetMode(unsigned id, int on) {
    SetBool(id, on != 0, kQuiet);
}

void ewRangeSlider::UserMove(Part part, double v) {
    bool changed = false;
    GUI_LockWrite();
    const double min = AsDouble(kMinValue, 0), max = AsDouble(kMaxValue, 1);
    const double in = AsDouble(kSelectedMin, min), out = AsDouble(kSelectedMax, max);
    const double head = AsDouble(kValue, min);
    const bool lock = AsBool(kLockToSelection, false), tracks = AsBool(kHeadTracksSelection, false);
    v = std::clamp(v, std::min(min, max), std::max(min, max));
    switch (part) {
    case kHead:
        if (lock && in <= out) v = std::clamp(v, in, out);
        changed = SetDouble(kValue, v);
        break;
    case kIn:
        v = std::min(v, out);
        changed = SetDouble(kSelectedMin, v);
        if (tracks || (lock && head < v)) changed = SetDouble(kValue, v) || changed;
        break;
    case kOut:
        v = std::max(v, in);
        changed = SetDouble(kSelectedMax, v);
        if (tracks || (lock && head > v)) changed = SetDouble(kValue, v) || changed;
        break;
    }
    GUI_UnlockWrite();
    if (changed) run_command();
}

void ewRangeSlider::UserTrack(bool begin, int x, int y) {
    GUI_LockWrite();
    SetPoint(begin ? kTrackBegin : kTrackEnd, zPoint(x, y), 1);
    GUI_UnlockWrite();
}
