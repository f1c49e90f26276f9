#include "eControlKinds.h"

#include <QCursor>
#include <QProgressBar>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bDecibelConverter.h"
#include "eViewHandle.h"
#include "ewTransport_XI.h"
#include "zPoint.h"
#include "zStringID.h"

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kDecibels = z4CC("dBvl");
constexpr unsigned kRangeMin = z4CC("rMin");
constexpr unsigned kRangeMax = z4CC("rMax");
constexpr unsigned kRangeTicks = z4CC("rTks");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackEnd = z4CC("trkE");
constexpr int kFineSteps = 1000;

unsigned id_of(const char* name) {
    return unsigned(zStringID::ID(name));
}

bool vertical(const eView& view) {
    return std::strcmp(view.AsCString(eView::kDirection, "h"), "v") == 0;
}

// The slider's position under the mouse, in its own coordinates.
QPoint mouse_in(const QWidget* widget) {
    return widget ? widget->mapFromGlobal(QCursor::pos()) : QPoint();
}

} // namespace

// ---- eValueWidgetView

void eValueWidgetView::write_float(unsigned id, float value) {
    GUI_LockWrite();
    SetFloat(id, value, 1);
    GUI_UnlockWrite();
    run_command();
}

void eValueWidgetView::write_track(bool begin, const QPoint& at) {
    GUI_LockWrite();
    SetPoint(begin ? kTrackBegin : kTrackEnd, zPoint(at.x(), at.y()), 1);
    GUI_UnlockWrite();
}

// ---- eSlider

int eSlider::PositionOf(double value, double min, double max, int steps) {
    if (!(max != min) || !std::isfinite(value)) return 0;
    const double t = (value - min) / (max - min);
    return int(std::lround(std::clamp(t, 0.0, 1.0) * steps));
}

double eSlider::ValueOf(int position, double min, double max, int steps) {
    if (steps <= 0) return min;
    return min + (max - min) * double(position) / double(steps);
}

int eSlider::steps() const {
    const int ticks = AsInt32(kRangeTicks, 0);
    return ticks > 1 ? std::min(ticks - 1, 100000) : kFineSteps;
}

QWidget* eSlider::make_widget(QWidget* parent) {
    auto* slider = new QSlider(parent);
    QObject::connect(slider, &QSlider::valueChanged, [this](int position) {
        write_float(kValue,
                    float(ValueOf(position, AsDouble(kRangeMin, 0), AsDouble(kRangeMax, 1), steps())));
    });
    QObject::connect(slider, &QSlider::sliderPressed,
                     [this, slider] { write_track(true, mouse_in(slider)); });
    QObject::connect(slider, &QSlider::sliderReleased,
                     [this, slider] { write_track(false, mouse_in(slider)); });
    return slider;
}

bool eSlider::watches(unsigned id) const {
    static const unsigned kContinuous = id_of("continuous");
    return id == kValue || id == kRangeMin || id == kRangeMax || id == kRangeTicks || id == kDirection ||
           id == kContinuous || eWidgetView::watches(id);
}

void eSlider::data_to_widget(unsigned) {
    auto* slider = static_cast<QSlider*>(Widget());
    const int n = steps();
    slider->setOrientation(vertical(*this) ? Qt::Vertical : Qt::Horizontal);
    slider->setRange(0, n);
    slider->setPageStep(std::max(1, n / 10));
    slider->setTickPosition(AsInt32(kRangeTicks, 0) > 1 ? QSlider::TicksBelow : QSlider::NoTicks);
    slider->setTracking(AsBool("continuous", true));
    slider->setValue(PositionOf(AsDouble(kValue, 0), AsDouble(kRangeMin, 0), AsDouble(kRangeMax, 1), n));
}

// ---- ewTransport

class ewTransport::Handle : public eViewHandle<ewTransport_XI, ewTransport> {
public:
    using eViewHandle::eViewHandle;
    void SetDecibelConverter(bDecibelConverter* converter) override {
        if (ewTransport* view = owner()) view->SetConverter(converter);
    }
};

ewTransport::ewTransport(ePurse* purse, const zRecord& element)
    : eValueWidgetView(purse, element), fConverter(new bDecibelConverter), fHandle(new Handle(this)) {}

ewTransport::~ewTransport() {
    fHandle->Forget();
    fHandle->Release();
    fConverter->Release();
}

int ewTransport::QueryInterface(const char* name, void** out) {
    if (fHandle->QueryInterface(name, out) == 0) return 0;
    return eValueWidgetView::QueryInterface(name, out);
}

void ewTransport::SetConverter(bDecibelConverter* converter) {
    if (converter == fConverter) return;
    if (converter)
        converter->AddRef();
    else
        converter = new bDecibelConverter;
    fConverter->Release();
    fConverter = converter;
    // The same decibels sit elsewhere on the new scale.
    if (Widget()) DataToWidget();
}

QWidget* ewTransport::make_widget(QWidget* parent) {
    auto* slider = new QSlider(parent);
    slider->setRange(0, kSteps);
    slider->setPageStep(kSteps / 20);
    QObject::connect(slider, &QSlider::valueChanged, [this](int position) {
        float decibels = fConverter->SliderToDecibel(float(position) / kSteps);
        if (!(decibels > kFloorDecibels)) decibels = kFloorDecibels;
        write_float(kDecibels, decibels);
    });
    QObject::connect(slider, &QSlider::sliderPressed,
                     [this, slider] { write_track(true, mouse_in(slider)); });
    QObject::connect(slider, &QSlider::sliderReleased,
                     [this, slider] { write_track(false, mouse_in(slider)); });
    return slider;
}

bool ewTransport::watches(unsigned id) const {
    return id == kDecibels || id == kDirection || eWidgetView::watches(id);
}

void ewTransport::data_to_widget(unsigned) {
    auto* slider = static_cast<QSlider*>(Widget());
    slider->setOrientation(vertical(*this) ? Qt::Vertical : Qt::Horizontal);
    const float position = fConverter->DecibelToSlider(AsFloat(kDecibels, 0));
    slider->setValue(std::isfinite(position) ? int(std::lround(std::clamp(position, 0.0f, 1.0f) * kSteps))
                                             : 0);
}

// ---- eProgress

QWidget* eProgress::make_widget(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    return bar;
}

bool eProgress::watches(unsigned id) const {
    static const unsigned kIndeterminate = id_of("indeterminate");
    static const unsigned kEmptyValue = id_of("empty_value");
    return id == kValue || id == kRangeMin || id == kRangeMax || id == kIndeterminate || id == kDirection ||
           id == kEmptyValue || eWidgetView::watches(id);
}

void eProgress::data_to_widget(unsigned) {
    auto* bar = static_cast<QProgressBar*>(Widget());
    bar->setOrientation(vertical(*this) ? Qt::Vertical : Qt::Horizontal);
    if (AsBool("indeterminate", false)) {
        bar->setRange(0, 0); // the toolkit's busy bar
        return;
    }
    bar->setRange(0, kFineSteps);
    // A level meter may reserve a value for "nothing to measure": it shows empty.
    static const unsigned kEmptyValue = id_of("empty_value");
    const double value = AsDouble(kValue, 0);
    if (ExistsID(kEmptyValue) && value == AsDouble(kEmptyValue, 0)) {
        bar->setValue(0);
        return;
    }
    bar->setValue(eSlider::PositionOf(value, AsDouble(kRangeMin, 0), AsDouble(kRangeMax, 1), kFineSteps));
}
