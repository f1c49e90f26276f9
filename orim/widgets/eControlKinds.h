#pragma once

#include "eWidgetView.h"

class QPoint;
class bDecibelConverter;

// A widget view whose edits are values and drags: writes floats back under
// the GUI lock and reports 'trkB' / 'trkE' at a drag's ends.
class eValueWidgetView : public eWidgetView {
public:
    using eWidgetView::eWidgetView;

protected:
    // Writes the value (telling the view's handlers) and runs the view's command.
    void write_float(unsigned id, float value);
    // 'trkB' (begin) or 'trkE' with the point in the widget, always told.
    void write_track(bool begin, const QPoint& at);
};

// A slider over 'valu' (a float) between "range_min" and "range_max" (0 and
// 1 by default). "direction" "h" (default) or "v"; "range_ticks" above 1
// snaps to that many marks; "continuous" 0 writes the value only when the
// user lets go of the knob.
class eSlider : public eValueWidgetView {
public:
    using eValueWidgetView::eValueWidgetView;
    const char* TypeName() const override { return "eSlider"; }

    // The slider position for a value (steps 0..steps) and back.
    static int PositionOf(double value, double min, double max, int steps);
    static double ValueOf(int position, double min, double max, int steps);

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;

private:
    int steps() const;
};

// A volume slider over 'dBvl' (decibels): its travel follows a decibel
// converter (the standard one until a caller hands one through
// "ewTransport_XI").
class ewTransport : public eValueWidgetView {
public:
    ewTransport(ePurse* purse, const zRecord& element);
    ~ewTransport() override;
    const char* TypeName() const override { return "ewTransport"; }
    int QueryInterface(const char* name, void** out) override;

    void SetConverter(bDecibelConverter* converter);
    // The lowest value written: the bottom of the travel is silence.
    static constexpr float kFloorDecibels = -120.0f;
    static constexpr int kSteps = 1000;

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;

private:
    class Handle;
    bDecibelConverter* fConverter = nullptr;
    Handle* fHandle = nullptr;
};

// A progress bar: 'valu' between "range_min" and "range_max" (0 and 1 by
// default); "indeterminate" 1 shows activity without a measure.
class eProgress : public eWidgetView {
public:
    using eWidgetView::eWidgetView;
    const char* TypeName() const override { return "eProgress"; }

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;
};
