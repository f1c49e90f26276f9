#pragma once

#include "eView.h"

// Panes separated by movable bars: the children alternate pane, bar, pane,
// ... along "direction" (horizontal by default). Each bar's "value" places
// it (pixels from the start or the end with "absolute", else a fraction of
// the length); a pane that may close ("can_close", always for a "toggle"
// bar) collapses and hides when its bar is pushed below its minimum.
class eSplitter : public eView {
public:
    static constexpr unsigned kSetsBarValue = z4CC("SpBr");
    static constexpr unsigned kValue = z4CC("valu");
    static constexpr unsigned kToggle = z4CC("tggl");
    static constexpr unsigned kOpenSize = z4CC("osiz");
    static constexpr unsigned kCanClose = z4CC("clok");
    static constexpr const char* kAbsoluteName = "absolute";

    static eView* Factory(ePurse* purse, const char* tag, const zRecord& element);

    eSplitter(ePurse* purse, const zRecord& element);

    const char* TypeName() const override { return "eSplitter"; }
    bool IsHorizontal() const;
    // Horizontal unless "direction" says vertical.
    unsigned DirectionAsEnum() const override {
        return IsHorizontal() ? kDirectionHorizontal : kDirectionVertical;
    }
    void Layout(const zRect& rect) override;
    void compute_children_min_max(zRect& minMax) override;
};
