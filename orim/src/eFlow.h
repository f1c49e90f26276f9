#pragma once

#include "eView.h"

// Stacks its visible children along one axis ("direction", horizontal by
// default) with "gap" between them, sharing the free length by each child's
// "weight" (0 keeps the child at its minimum). "align" makes each child
// copy the previous one's cross-axis extent; "center" centres the run.
class eFlow : public eView {
public:
    static constexpr unsigned kAlign = z4CC("algn");
    static constexpr unsigned kCenter = z4CC("cntr");

    static eView* Factory(ePurse* purse, const char* tag, const zRecord& element);

    eFlow(ePurse* purse, const zRecord& element);

    bool IsHorizontal() const;
    // Horizontal unless "direction" says vertical.
    unsigned DirectionAsEnum() const override {
        return IsHorizontal() ? kDirectionHorizontal : kDirectionVertical;
    }
    void Layout(const zRect& rect) override;
    void compute_children_min_max(zRect& minMax) override;
};
