#pragma once

#include "xIUnknown.h"

// What a range slider view offers (asked of the view with
// QueryInterface("ewRangeSlider_XI"); the caller releases it). The slider
// shows a span ("min_value" to "max_value"), a play head ('valu') and an in
// and out mark ("selected_min_value", "selected_max_value"); a drag writes
// the value it moves and 'trkB' / 'trkE' at its start and end.
//
// Every setter takes a quiet flag: 1 shows the value without telling the
// view's handlers, 0 reports it like a user's edit (when it changed).
// Main thread, under the window's GUI lock.
class ewRangeSlider_XI : public xIUnknown {
public:
    static constexpr const char* kName = "ewRangeSlider_XI";

    // The head stays between the marks (on) or may go anywhere in the span.
    virtual void SetLockToSelection(int on) = 0;
    // Moving a mark takes the head with it (on) or leaves it.
    virtual void SetHeadTracksSelection(int on) = 0;

    virtual double Value() = 0;
    virtual void SetValue(double value, int quiet) = 0;
    virtual double SelectedMin() = 0;
    virtual void SetSelectedMin(double value, int quiet) = 0;
    virtual double SelectedMax() = 0;
    virtual void SetSelectedMax(double value, int quiet) = 0;
    virtual double Min() = 0;
    virtual void SetMin(double value, int quiet) = 0;
    virtual double Max() = 0;
    virtual void SetMax(double value, int quiet) = 0;
};
