#include "clVeil.h"
#include "clRecordKeys.h"

#include "clFont.h"
#include "clPicture.h"
#include "clPictureProvider.h"

#include "zCritical.h"
#include "zRecord.h"
#include "zRect.h"
#include "zXML.h"

#include <climits>
#include <cstring>

namespace {

using namespace clKeys;

const char kLayerName[] = "layer";
const char kWrapName[] = "wrap_text_nicely";
const char kHSVName[] = "hsv";

// Holds the critical section for a scope.
class Hold {
public:
    explicit Hold(zCritical* critical) : fCritical(critical) { fCritical->Begin(); }
    ~Hold() { fCritical->End(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    zCritical* fCritical;
};

// 0xAARRGGBB with the colour multiplied by alpha, as the pixels store it.
unsigned premultiplied(const zColor& colour) {
    const unsigned a = colour.alpha;
    auto scale = [a](unsigned c) { return (c * a + 127) / 255; };
    return (a << 24) | (scale(colour.red) << 16) | (scale(colour.green) << 8) | scale(colour.blue);
}

int clamp_to_int(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Moves a rectangle without running its edges past the int range.
void move_by(zRect& r, long long dx, long long dy) {
    r.left = clamp_to_int(r.left + dx);
    r.right = clamp_to_int(r.right + dx);
    r.top = clamp_to_int(r.top + dy);
    r.bottom = clamp_to_int(r.bottom + dy);
}

long long extent(int from, int to) {
    return static_cast<long long>(to) - from + 1;
}

} // namespace

// What one rendering works with.
struct clVeil::Pass {
    clPicture picture;
    clPictureProvider* provider = nullptr;
    int mask = 0;
    long long time = 0;
};

clVeil::clVeil(clFontManager* fontManager, const zRecord& description)
    : fFontManager(fontManager), fDescription(new zRecord(description)), fCritical(zCritical::Factory(1)) {}

clVeil::~clVeil() {
    delete fDescription;
    delete fCritical;
}

int clVeil::GetDescription(zRecord& out) {
    Hold hold(fCritical);
    out.Copy(*fDescription, true, false);
    return 0;
}

int clVeil::SetDescription(const zRecord& description) {
    // A copy first: the description given may be a part of ours.
    zRecord* copy = new zRecord(description);
    Hold hold(fCritical);
    delete fDescription;
    fDescription = copy;
    return 0;
}

bool clVeil::CompareDescription(const zRecord& record) {
    Hold hold(fCritical);
    return zXML::AreRecordsEqualUsingXMLBuffers(record, *fDescription);
}

int clVeil::LayerClass(const zRecord& layer) {
    char buffer[64];
    return strcmp(layer.AsCString(kLayerName, "s", &buffer), "d") == 0 ? kLayerDynamic : kLayerStatic;
}

int clVeil::LayerInfo(zRect* rect, int layerMask, long long* timescale, long long* duration) {
    Hold hold(fCritical);
    if (!fDescription->ExistsID(kWidth)) return -1;
    zRect area(1, 1);
    long long maxTimescale = 0;
    long long maxDuration = 0;
    if (fDescription->HasChildren()) {
        area = zRect(fDescription->AsInt32(kWidth, 0), fDescription->AsInt32(kHeight, 0));
        for (const zRecord* child : fDescription->ChildList()) {
            if (!(LayerClass(*child) & layerMask)) continue;
            if (child->ExistsID(kRect)) area.Union(child->AsRect(kRect, zRect()));
            if (child->AsInt64(kTimescale, 0) > maxTimescale) maxTimescale = child->AsInt64(kTimescale, 0);
            if (child->AsInt64(kDuration, 0) > maxDuration) maxDuration = child->AsInt64(kDuration, 0);
        }
    }
    if (rect) *rect = area;
    if (timescale) *timescale = maxTimescale;
    if (duration) *duration = maxDuration;
    return 0;
}

int clVeil::BuildToBuffer(void* pixels, const zRect& rect, int rowBytes, clPictureProvider* provider,
                          int layerMask, long long time, const zColor* background, int) {
    Hold hold(fCritical);
    if (!fDescription->ExistsID(kWidth) || !pixels) return -1;
    const long long width = extent(rect.left, rect.right);
    const long long height = extent(rect.top, rect.bottom);
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) return -1;

    Pass pass;
    pass.provider = provider;
    pass.mask = layerMask;
    pass.time = time;
    int result =
        pass.picture.Create(static_cast<int>(width), static_cast<int>(height), rowBytes, pixels, 1.0f);
    if (result != 0) return result;

    const bool ownColour = fDescription->ExistsID(kColour);
    if (ownColour || background) {
        const unsigned word =
            premultiplied(ownColour ? fDescription->AsColor(kColour, zColor()) : *background);
        unsigned* first = nullptr;
        unsigned stride = 0;
        if (pass.picture.LockPixels(&first, &stride) == 0) {
            const size_t words = static_cast<size_t>(height) * stride / 4;
            if (word == 0)
                memset(first, 0, words * 4);
            else
                for (size_t i = 0; i < words; ++i)
                    first[i] = word;
            pass.picture.UnlockPixels();
        }
    }

    draw_layers(pass, *fDescription, zRect(static_cast<int>(width), static_cast<int>(height)), 0);
    return 0;
}

void clVeil::draw_layers(Pass& pass, const zRecord& record, const zRect& area, int depth) {
    if (depth >= kMaxDepth) return;
    char buffer[64];
    const int flow = record.AsCString(kFlow, "", &buffer)[0];
    const int flowing = (flow == 'h' || flow == 'v') ? flow : 0;
    const long long gap = static_cast<long long>(record.AsInt32(kGap, 0)) + 1;
    zRect where = area;
    if (record.ExistsID(kBorder)) {
        const zRect border = record.AsRect(kBorder, zRect());
        where.left = clamp_to_int(static_cast<long long>(where.left) + border.left);
        where.top = clamp_to_int(static_cast<long long>(where.top) + border.top);
        where.right = clamp_to_int(static_cast<long long>(where.right) - border.right);
        where.bottom = clamp_to_int(static_cast<long long>(where.bottom) - border.bottom);
    }

    for (const zRecord* child : record.ChildList()) {
        if (child->ExistsID(kRect))
            where = child->AsRect(kRect, zRect());
        else if (!flowing)
            where = area;

        zRect used(0, 0, 0, 0);
        if (LayerClass(*child) & pass.mask) {
            switch (child->AsCString(zRecord::kXMLTagID, "", &buffer)[0]) {
            case 'c': {
                const long long w =
                    child->ExistsID(kWidth) ? child->AsInt32(kWidth, 0) : extent(where.left, where.right);
                const long long h =
                    child->ExistsID(kHeight) ? child->AsInt32(kHeight, 0) : extent(where.top, where.bottom);
                used = zRect(where.left, where.top, clamp_to_int(where.left + w - 1),
                             clamp_to_int(where.top + h - 1));
                pass.picture.DrawColor(child->AsColor(kColour, zColor()), used,
                                       child->AsBool(kShadow, false));
                break;
            }
            case 'i':
                draw_image(pass, *child, where);
                break;
            case 't':
                draw_text(pass, *child, where, flowing, used);
                break;
            default:
                break; // not a layer kind: only its children draw
            }
        }
        draw_layers(pass, *child, where, depth + 1);

        if (flowing == 'h')
            move_by(where, static_cast<long long>(used.right) + gap - used.left, 0);
        else if (flowing == 'v')
            move_by(where, 0, static_cast<long long>(used.bottom) + gap - used.top);
    }
}

void clVeil::draw_image(Pass& pass, const zRecord& layer, const zRect& where) {
    if (!pass.provider) return;
    char buffer[64];
    clPicture* source = pass.provider->GetByURL(layer.AsCString(kURL, "", &buffer));
    if (!source) return;
    if (layer.ExistsName(kHSVName)) {
        const zRect hsv = layer.AsRect(kHSVName, zRect());
        clPicture adjusted;
        if (adjusted.Copy(*source) == 0 &&
            adjusted.AdjustHSV(static_cast<float>(hsv.left), static_cast<float>(hsv.top),
                               static_cast<float>(hsv.right)) == 0)
            pass.picture.DrawPicture(&adjusted, where, 0);
    } else {
        pass.picture.DrawPicture(source, where, 0);
    }
    pass.provider->Return(source);
}

void clVeil::draw_text(Pass& pass, const zRecord& layer, const zRect& where, int flow, zRect& used) {
    char textBuffer[64];
    char justBuffer[64];
    const char* text = layer.AsCString(kText, "", &textBuffer);
    clFont font(fFontManager, layer);
    zPoint at(where.left, where.top);
    if (LayerClass(layer) == kLayerDynamic && pass.time != 0 && layer.ExistsID(kDuration)) {
        // Scrolls left and comes round again every duration.
        const long long duration = layer.AsInt64(kDuration, 0);
        if (duration > 0) at.x = clamp_to_int(static_cast<long long>(at.x) - pass.time % duration);
    }
    zRect box = where;
    if (flow) {
        used = where;
        pass.picture.CalculateStringSize(text, font, used, clamp_to_int(extent(where.left, where.right)),
                                         clamp_to_int(extent(where.top, where.bottom)));
        if (flow == 'h')
            box.right = used.right;
        else
            box.bottom = used.bottom;
    }
    font.SetJustification(clFont::JustificationFromString(layer.AsCString(kJust, "v", &justBuffer)));
    pass.picture.DrawString(text, -1, font, at, &where, &box, flow != 0, layer.AsBool(kWrapName, false),
                            false);
}
