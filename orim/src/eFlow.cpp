#include "eFlow.h"

#include "zStacker.h"

#include <algorithm>
#include <cmath>

namespace {

struct FlowEntry {
    eView* view = nullptr;
    int size = 0;
    int min = 0;
    int max = 0;
    unsigned short weight = 0;
    bool fixed = false;
    zRect rect;
};

} // namespace

eView* eFlow::Factory(ePurse* purse, const char*, const zRecord& element) {
    return new eFlow(purse, element);
}

eFlow::eFlow(ePurse* purse, const zRecord& element) : eView(purse, element) {}

bool eFlow::IsHorizontal() const {
    const char* direction = AsCString(kDirection, "");
    return !(direction[0] == 'v' || direction[0] == 'V');
}

void eFlow::compute_children_min_max(zRect& minMax) {
    compute_children_min_max_by_direction(minMax, IsHorizontal());
}

void eFlow::Layout(const zRect& rect) {
    const bool horizontal = IsHorizontal();
    const zRect content = ContentRect(rect);
    const long long length = horizontal ? (long long)content.right + 1 - content.left
                                        : (long long)content.bottom + 1 - content.top;
    const long long gap = AsInt32(kGap, 0);
    const bool align = AsBool(kAlign, false);
    const bool center = AsBool(kCenter, false);

    zStacker<FlowEntry, 64> entries;
    unsigned count = 0;
    long long totalWeight = 0;
    long long fixedMinima = 0;
    for (zRecord* record : ChildList()) {
        eView* child = dynamic_cast<eView*>(record);
        if (!child || !child->IsVisible(false)) continue;
        FlowEntry& e = entries[count++];
        e.view = child;
        e.min = horizontal ? child->MinMax().left : child->MinMax().top;
        e.max = horizontal ? child->MinMax().right : child->MinMax().bottom;
        const int weight = child->AsInt32(kWeight, 1);
        e.weight = static_cast<unsigned short>(weight < 0 ? 0 : weight > 65535 ? 65535 : weight);
        e.fixed = e.weight == 0;
        e.size = e.fixed ? e.min : 0;
        totalWeight += e.weight;
        if (e.fixed) fixedMinima += e.min;
    }
    if (count == 0) return;

    long long room = length - (long long)(count - 1) * gap - fixedMinima;
    unsigned unfixed = 0;
    for (unsigned i = 0; i < count; ++i)
        if (!entries[i].fixed) ++unfixed;

    // Settle the entries whose share falls outside their limits. Those held
    // at their maximum go first: each frees room for the others, which may
    // lift another above its minimum. Then those whose share is below their
    // minimum are held there, each taking room from the rest, so the others'
    // shares only fall and no maximum is passed again.
    auto share = [&](const FlowEntry& e) { return totalWeight ? e.weight * room / totalWeight : 0; };
    auto hold = [&](FlowEntry& e, int size) {
        e.fixed = true;
        e.size = size;
        room -= size;
        totalWeight -= e.weight;
        --unfixed;
    };
    for (bool again = true; again && unfixed > 0;) {
        again = false;
        for (unsigned i = 0; i < count; ++i)
            if (!entries[i].fixed && share(entries[i]) >= entries[i].max) {
                hold(entries[i], entries[i].max);
                again = true;
            }
    }
    for (bool again = true; again && unfixed > 1;) {
        again = false;
        for (unsigned i = 0; i < count && unfixed > 1; ++i)
            if (!entries[i].fixed && room - entries[i].min >= 0 && share(entries[i]) < entries[i].min) {
                hold(entries[i], entries[i].min);
                again = true;
            }
    }

    // Share the rest; the fractions are carried so the sizes add up.
    double carry = 0;
    for (unsigned i = 0; i < count; ++i) {
        FlowEntry& e = entries[i];
        if (e.fixed) continue;
        const double exact = totalWeight ? double(e.weight) * double(room) / double(totalWeight) : 0.0;
        const double value = std::min(exact > e.min ? exact : double(e.min), double(e.max));
        long long size = TruncDouble(value);
        carry += value - double(size);
        const long long extra = TruncDouble(carry + 0.5);
        if (extra > 0) {
            size += extra;
            carry -= double(extra);
        }
        e.size = SatInt(size);
    }

    long long p = horizontal ? content.left : content.top;
    const long long contentWidth = (long long)content.right + 1 - content.left;
    const long long contentHeight = (long long)content.bottom + 1 - content.top;
    for (unsigned i = 0; i < count; ++i) {
        FlowEntry& e = entries[i];
        zRect r;
        PinView(*e.view, r, content);
        long long size = e.size;
        const double q = e.view->AsDouble(kProportional, 0);
        if (q != 0 && std::isfinite(q)) {
            if (!horizontal) {
                // Width / height = q: the pinned width bounds the height.
                const double h = double((long long)r.right + 1 - r.left) / q;
                if (double(size) > h) {
                    size = TruncDouble(h);
                } else {
                    const long long width = TruncDouble(q * double(size));
                    r.left = SatInt(content.left + (contentWidth - width) / 2);
                    r.right = SatInt((long long)r.left + width - 1);
                }
            } else {
                // The same along the other axis: the pinned height bounds the width.
                const double w = double((long long)r.bottom + 1 - r.top) * q;
                if (double(size) > w) {
                    size = TruncDouble(w);
                } else {
                    const long long height = TruncDouble(double(size) / q);
                    r.top = SatInt(content.top + (contentHeight - height) / 2);
                    r.bottom = SatInt((long long)r.top + height - 1);
                }
            }
        }
        if (align && i > 0) {
            const zRect& previous = entries[i - 1].rect;
            if (horizontal) {
                r.top = previous.top;
                r.bottom = previous.bottom;
            } else {
                r.left = previous.left;
                r.right = previous.right;
            }
        }
        if (horizontal) {
            r.left = SatInt(p);
            r.right = SatInt(p + size - 1);
        } else {
            r.top = SatInt(p);
            r.bottom = SatInt(p + size - 1);
        }
        e.rect = r;
        if (!center) e.view->SetFrame(r);
        p += size + gap;
    }

    if (center) {
        const long long end = horizontal ? content.right : content.bottom;
        const long long offset = (end - p) / 2;
        for (unsigned i = 0; i < count; ++i) {
            zRect r = entries[i].rect;
            if (horizontal) {
                r.left = SatInt(r.left + offset);
                r.right = SatInt(r.right + offset);
            } else {
                r.top = SatInt(r.top + offset);
                r.bottom = SatInt(r.bottom + offset);
            }
            entries[i].view->SetFrame(r);
        }
    }
}
