#pragma once

#include "eView.h"

// Shows its first child through a scrolling window. The scroll offset (0 or
// negative on each axis) moves the child against the visible area; the
// native scrollers come from the widget plug-in, which supplies
// visible_rect and may move its own container in scroll_container.
class eScrollView_pi : public eView {
public:
    static constexpr unsigned kScroll = z4CC("scrl");
    static constexpr unsigned kExpandChild = z4CC("xpnd");

    eScrollView_pi(ePurse* purse, const zRecord& element);

    bool HasVScroll() const;
    bool HasHScroll() const;
    int ScrollX() const { return fScrollX; }
    int ScrollY() const { return fScrollY; }
    void ScrollTo(int x, int y);

    // Adds to the offset, then scroll_container and scroll_children.
    virtual void ScrollBy(int dx, int dy);
    virtual void scroll_container(int, int) {}
    // Moves every child by (dx, dy).
    virtual void scroll_children(int dx, int dy);
    // The part of the frame that is visible between the scrollers.
    virtual void visible_rect(const zRect& frame, zRect& out) = 0;

    void Layout(const zRect& rect) override;
    // The child may be any size: it imposes nothing.
    void compute_children_min_max(zRect& minMax) override;

protected:
    // Keeps the child's far edges from rising above those of the visible
    // area, and the offsets at 0 or below.
    void clamp_offsets(const zRect& child, const zRect& visible);

private:
    int fScrollX = 0;
    int fScrollY = 0;
};
