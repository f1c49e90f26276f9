#pragma once

#include "eWidgetView.h"

// A level meter answering "ewAudioMeter_XI": the level as a bar, the highest
// recent level as a line held for a while, and a clip mark that stays lit
// until the meter is reset or clicked. "direction" "v" (default) or "h".
// Levels may come from any thread; the widget repaints on the main thread,
// at most once per display frame.
class ewAudioMeter : public eWidgetView {
public:
    ewAudioMeter(ePurse* purse, const zRecord& element);
    ~ewAudioMeter() override;
    const char* TypeName() const override { return "ewAudioMeter"; }
    int QueryInterface(const char* name, void** out) override;

    // How long the peak line holds before it falls to the level.
    static constexpr int kPeakHoldMs = 1500;
    // The shortest time between two repaints.
    static constexpr int kFrameMs = 16;

    class Handle;

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;

private:
    Handle* fHandle;
};

// A range slider answering "ewRangeSlider_XI": a span ("min_value" 'SMiN'
// to "max_value" 'SMaX'), a head ('valu') and in and out marks
// ("selected_min_value" 'sMIN', "selected_max_value" 'sMAX'), all doubles.
// Dragging a mark or the head writes it (and 'trkB' / 'trkE'); the arrow
// keys move the head by a hundredth of the span.
// "lock_to_sel_min_max" keeps the head between the marks,
// "head_tracks_sel_min_max" moves the head with a dragged mark.
class ewRangeSlider : public eWidgetView {
public:
    ewRangeSlider(ePurse* purse, const zRecord& element);
    ~ewRangeSlider() override;
    const char* TypeName() const override { return "ewRangeSlider"; }
    int QueryInterface(const char* name, void** out) override;
    void destroyCocoaView() override;

    enum Part { kHead, kIn, kOut };
    // A user's move of a part to a value: kept in the span and in order,
    // the modes applied, the values written and reported.
    void UserMove(Part part, double value);
    void UserTrack(bool begin, int x, int y);

    // One variable set through the interface (quiet: the handlers are not told).
    void SetValueOf(unsigned id, double value, int quiet);
    void SetMode(unsigned id, int on);

    class Handle;

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;

private:
    Handle* fHandle;
};
