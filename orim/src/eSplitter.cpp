#include "eSplitter.h"

namespace {

// The rect's edges along the axis, set to [from, to].
void SetAxis(zRect& r, bool horizontal, long long from, long long to) {
    if (horizontal) {
        r.left = eView::SatInt(from);
        r.right = eView::SatInt(to);
    } else {
        r.top = eView::SatInt(from);
        r.bottom = eView::SatInt(to);
    }
}

// The cross-axis edges of `r` taken from `from`.
void CopyCross(zRect& r, const zRect& from, bool horizontal) {
    if (horizontal) {
        r.top = from.top;
        r.bottom = from.bottom;
    } else {
        r.left = from.left;
        r.right = from.right;
    }
}

} // namespace

eView* eSplitter::Factory(ePurse* purse, const char*, const zRecord& element) {
    return new eSplitter(purse, element);
}

eSplitter::eSplitter(ePurse* purse, const zRecord& element) : eView(purse, element) {}

bool eSplitter::IsHorizontal() const {
    const char* direction = AsCString(kDirection, "");
    return !(direction[0] == 'v' || direction[0] == 'V');
}

void eSplitter::compute_children_min_max(zRect& minMax) {
    compute_children_min_max_by_direction(minMax, IsHorizontal());
}

void eSplitter::Layout(const zRect& rect) {
    const bool horizontal = IsHorizontal();
    const zRect content = ContentRect(rect);
    const long long start = horizontal ? content.left : content.top;
    const long long end = horizontal ? content.right : content.bottom;
    const long long length = end + 1 - start;
    const long long ownMinimum = horizontal ? (long long)MinMax().left - Border().left - Border().right
                                            : (long long)MinMax().top - Border().top - Border().bottom;
    long long slack = length - ownMinimum;
    const long long gap = AsInt32(kGap, 0);
    const bool setsBarValue = AsBool(kSetsBarValue, false);

    long long p = start;
    eView* pane = nullptr;
    int index = 0;
    for (zRecord* record : ChildList()) {
        eView* child = dynamic_cast<eView*>(record);
        if (!child) continue;
        if ((index++ & 1) == 0) {
            pane = child;
            continue;
        }
        zRect r;
        PinView(*child, r, content);

        // A bar.
        const double value = child->AsDouble(kValue, 0);
        const char* absolute = child->AsCString(kAbsoluteName, "");
        long long pos;
        if (absolute[0] == 'l' || absolute[0] == 't')
            pos = TruncDouble(value + double(start));
        else if (absolute[0] == 'r' || absolute[0] == 'b')
            pos = TruncDouble(double(length) - value + double(start));
        else
            pos = TruncDouble(value * double(length)) + start;

        const bool toggle = child->AsBool(kToggle, false);
        if (toggle) {
            const long long openSize = child->AsInt32(kOpenSize, 0);
            pos = p + (pos > p + openSize / 2 ? openSize : 0);
        }

        const bool canClose = toggle || child->AsBool(kCanClose, false);
        const long long paneMin = pane ? (horizontal ? pane->MinMax().left : pane->MinMax().top) : 0;
        if (pos - (p + paneMin) > slack) pos = canClose ? p : p + paneMin + slack;
        if (pos < p + paneMin) pos = canClose ? p : p + paneMin;

        if (setsBarValue && length > 0) {
            // Written back in the bar's own unit, so the next layout reads
            // the same position.
            const long long offset = pos - start;
            if (absolute[0] == 'l' || absolute[0] == 't')
                child->SetFloat(kValue, float(offset));
            else if (absolute[0] == 'r' || absolute[0] == 'b')
                child->SetFloat(kValue, float(length - offset));
            else
                child->SetFloat(kValue, float(double(offset) / double(length)));
        }

        long long thickness = 0;
        if (child->IsVisible(false)) {
            thickness = horizontal ? child->MinMax().left : child->MinMax().top;
            SetAxis(r, horizontal, pos, pos + thickness - 1);
            child->SetFrame(r);
        }

        if (pane) {
            zRect paneRect;
            PinView(*pane, paneRect, content);
            CopyCross(paneRect, r, horizontal);
            SetAxis(paneRect, horizontal, p, pos - 1);
            pane->SetFrame(paneRect);
            pane->SetVisibility(pos != p);
        }

        // What this pane took beyond its minimum is gone from the slack;
        // its minimum, the bar and the gap are already in the splitter's own.
        slack -= (pos - p) - paneMin;
        p = pos + gap + thickness;
        pane = nullptr;
    }

    // A last pane takes what is left.
    if (pane) {
        zRect r;
        PinView(*pane, r, content);
        SetAxis(r, horizontal, p < end ? p : end, end);
        pane->SetFrame(r);
    }
}
