#include "Media/Dvb/DvbSubtitleGraphics.h"

#include "CByteArray.h"
#include "CList.h"
#include "Media/Dvb/DvbSubtitle.h"
#include "Media/Dvb/DvbSubtitleProperties.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kBgra = FourCharCode("BGRA");

template <typename T> void Replace(T*& holder, T* value) {
    AddReference(value);
    ReleaseReference(holder);
    holder = value;
}

} // namespace

// ---- bitmap

CDvbSubtitleGraphicsBitmap::CDvbSubtitleGraphicsBitmap(CDvbSubtitleGraphicsCanvas* canvas,
                                                       CDvbSubtitleGraphicsRegion* region)
    : canvas(canvas), region(region) {}

CDvbSubtitleGraphicsBitmap::~CDvbSubtitleGraphicsBitmap() {
    ReleaseReference(pixels);
}

void CDvbSubtitleGraphicsBitmap::GetBitmap(uint32_t& format, int& outWidth, int& stride, int& outHeight,
                                           CByteArray*& bytes) const {
    format = kBgra;
    outWidth = width;
    stride = 4 * width;
    outHeight = height;
    bytes = AddReference(pixels);
}

void CDvbSubtitleGraphicsBitmap::GetRectangle(double& outX, double& outY, double& outW, double& outH) const {
    outX = x;
    outY = y;
    outW = w;
    outH = h;
}

int CDvbSubtitleGraphicsBitmap::SetObjectData(CDvbSubtitleObjectData* object) {
    if (object == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CDvbSubtitleRegionComposition> composition(region->GetRegionComposition());
    if (composition == nullptr) return RESULT_NULL_POINTER;
    const int depth = composition->GetPixelDepth();
    uint32_t table[256];
    int result = region->GetTable(table, 1 << depth);
    if (result < 0) return result;
    double originX = 0, originY = 0;
    canvas->GetWindowOrigin(originX, originY);
    RObject<CDvbSubtitlePageComposition> page(canvas->GetPageComposition());
    uint16_t regionX = 0, regionY = 0, objectX = 0, objectY = 0;
    if (page == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if ((result = page->GetRegionOrigin(composition->GetIdentifier(), regionX, regionY)) < 0) return result;
    if ((result = composition->GetObjectOrigin(object->GetIdentifier(), objectX, objectY)) < 0) return result;
    uint16_t regionWidth = 0, regionHeight = 0;
    composition->GetExtent(regionWidth, regionHeight);
    const int lineRoom =
        regionWidth > objectX ? regionWidth - objectX : CDvbSubtitleObjectData::MaximumLineLength;
    int frameWidth = 0, frameHeight = 0;
    CByteArray* frame = nullptr;
    if ((result = object->GetFrame(depth, table, frameWidth, frameHeight, frame, lineRoom)) < 0)
        return result;
    RObject<CByteArray> held(frame);
    double sx = 1, sy = 1;
    canvas->GetScale(sx, sy);
    Replace(pixels, frame);
    width = frameWidth;
    height = frameHeight;
    x = (originX + regionX + objectX) * sx;
    y = (originY + regionY + objectY) * sy;
    w = frameWidth * sx;
    h = frameHeight * sy;
    return RESULT_OK;
}

CDvbSubtitleGraphicsBitmap* CDvbSubtitleGraphicsBitmap::Copy(CDvbSubtitleGraphicsCanvas* toCanvas,
                                                             CDvbSubtitleGraphicsRegion* toRegion) const {
    CDvbSubtitleGraphicsBitmap* copy = new CDvbSubtitleGraphicsBitmap(toCanvas, toRegion);
    copy->width = width;
    copy->height = height;
    copy->pixels = AddReference(pixels);
    copy->x = x;
    copy->y = y;
    copy->w = w;
    copy->h = h;
    return copy;
}

// ---- region

CDvbSubtitleGraphicsRegion::CDvbSubtitleGraphicsRegion(CDvbSubtitleGraphicsCanvas* canvas)
    : canvas(canvas), bitmaps(new CList<CDvbSubtitleGraphicsBitmap>()) {}

CDvbSubtitleGraphicsRegion::~CDvbSubtitleGraphicsRegion() {
    bitmaps->Release();
    ReleaseReference(composition);
    ReleaseReference(colors);
}

int CDvbSubtitleGraphicsRegion::GetBitmapCount() const {
    return bitmaps->GetCount();
}

CSubtitleGraphicsBitmap* CDvbSubtitleGraphicsRegion::GetBitmap(int index) const {
    return bitmaps->Get(index);
}

void CDvbSubtitleGraphicsRegion::GetBackgroundRectangle(double& outX, double& outY, double& outW,
                                                        double& outH) const {
    outX = x;
    outY = y;
    outW = w;
    outH = h;
}

void CDvbSubtitleGraphicsRegion::GetForegroundRectangle(double& outX, double& outY, double& outW,
                                                        double& outH) const {
    GetBackgroundRectangle(outX, outY, outW, outH);
}

void CDvbSubtitleGraphicsRegion::GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
    r = red;
    g = green;
    b = blue;
    a = alpha;
}

CDvbSubtitleRegionComposition* CDvbSubtitleGraphicsRegion::GetRegionComposition() const {
    return AddReference(composition);
}

CDvbSubtitleColorDefinition* CDvbSubtitleGraphicsRegion::GetColorDefinition() const {
    return AddReference(colors);
}

uint8_t CDvbSubtitleGraphicsRegion::GetIdentifier() const {
    return composition != nullptr ? composition->GetIdentifier() : 0;
}

int CDvbSubtitleGraphicsRegion::GetTable(uint32_t* table, int count) const {
    if (colors == nullptr) return CDvbSubtitleColorDefinition::GetDefaultTable(kBgra, table, count);
    // Entries the definition leaves out keep the default colours.
    int result = CDvbSubtitleColorDefinition::GetDefaultTable(kBgra, table, count);
    if (result < 0) return result;
    return colors->GetTable(kBgra, table, count);
}

int CDvbSubtitleGraphicsRegion::SetRegionComposition(CDvbSubtitleRegionComposition* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    Replace(composition, value);
    int result = SetRectangle();
    if (result < 0) return result;
    return SetFillColor();
}

int CDvbSubtitleGraphicsRegion::SetColorDefinition(CDvbSubtitleColorDefinition* definition) {
    if (definition == nullptr) return RESULT_ARGUMENT_NULL;
    if (composition == nullptr || definition->GetIdentifier() != composition->GetClutIdentifier())
        return RESULT_OK;
    Replace(colors, definition);
    return SetFillColor();
}

void CDvbSubtitleGraphicsRegion::UseColorDefinition(CDvbSubtitleColorDefinition* definition) {
    Replace(colors, definition);
}

int CDvbSubtitleGraphicsRegion::AddObjectData(CDvbSubtitleObjectData* object) {
    if (object == nullptr) return RESULT_ARGUMENT_NULL;
    // The bitmap joins the region only once its object has decoded.
    RObject<CDvbSubtitleGraphicsBitmap> bitmap(new CDvbSubtitleGraphicsBitmap(canvas, this));
    int result = bitmap->SetObjectData(object);
    if (result < 0) return result;
    return AddBitmap(bitmap);
}

int CDvbSubtitleGraphicsRegion::AddBitmap(CDvbSubtitleGraphicsBitmap* bitmap) {
    if (bitmap == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = bitmaps->Add(bitmap);
    return result < 0 ? result : RESULT_OK;
}

int CDvbSubtitleGraphicsRegion::SetRectangle() {
    if (composition == nullptr) return RESULT_NULL_POINTER;
    RObject<CDvbSubtitlePageComposition> page(canvas->GetPageComposition());
    if (page == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    uint16_t regionX = 0, regionY = 0;
    int result = page->GetRegionOrigin(composition->GetIdentifier(), regionX, regionY);
    if (result < 0) return result;
    double originX = 0, originY = 0, sx = 1, sy = 1;
    canvas->GetWindowOrigin(originX, originY);
    canvas->GetScale(sx, sy);
    uint16_t regionW = 0, regionH = 0;
    composition->GetExtent(regionW, regionH);
    x = (originX + regionX) * sx;
    y = (originY + regionY) * sy;
    w = regionW * sx;
    h = regionH * sy;
    return RESULT_OK;
}

int CDvbSubtitleGraphicsRegion::SetFillColor() {
    if (composition == nullptr) return RESULT_NULL_POINTER;
    uint32_t table[256];
    const int result = GetTable(table, 1 << composition->GetPixelDepth());
    if (result < 0) return result;
    const uint32_t word = table[composition->GetFillColor()];
    alpha = static_cast<uint8_t>(word >> 24);
    red = static_cast<uint8_t>(word >> 16);
    green = static_cast<uint8_t>(word >> 8);
    blue = static_cast<uint8_t>(word);
    return RESULT_OK;
}

CDvbSubtitleGraphicsRegion* CDvbSubtitleGraphicsRegion::Copy(CDvbSubtitleGraphicsCanvas* toCanvas) const {
    CDvbSubtitleGraphicsRegion* copy = new CDvbSubtitleGraphicsRegion(toCanvas);
    copy->composition = AddReference(composition);
    copy->colors = AddReference(colors);
    copy->red = red;
    copy->green = green;
    copy->blue = blue;
    copy->alpha = alpha;
    copy->x = x;
    copy->y = y;
    copy->w = w;
    copy->h = h;
    for (int i = 0; i < bitmaps->GetCount(); ++i) {
        RObject<CDvbSubtitleGraphicsBitmap> bitmap(bitmaps->Get(i));
        RObject<CDvbSubtitleGraphicsBitmap> duplicate(bitmap->Copy(toCanvas, copy));
        copy->bitmaps->Add(duplicate);
    }
    return copy;
}

// ---- canvas

CDvbSubtitleGraphicsCanvas::CDvbSubtitleGraphicsCanvas(int width, int height,
                                                       CDvbSubtitleProperties* properties)
    : width(width), height(height), properties(AddReference(properties)),
      regions(new CList<CDvbSubtitleGraphicsRegion>()), colors(new CList<CDvbSubtitleColorDefinition>()) {}

CDvbSubtitleGraphicsCanvas::~CDvbSubtitleGraphicsCanvas() {
    regions->Release();
    colors->Release();
    ReleaseReference(page);
    ReleaseReference(display);
    ReleaseReference(properties);
}

void CDvbSubtitleGraphicsCanvas::GetDimensions(int& outWidth, int& outHeight) const {
    outWidth = width;
    outHeight = height;
}

int CDvbSubtitleGraphicsCanvas::GetRegionCount() const {
    return regions->GetCount();
}

CSubtitleGraphicsRegion* CDvbSubtitleGraphicsCanvas::GetRegion(int index) const {
    return regions->Get(index);
}

CList<CDvbSubtitleGraphicsRegion>* CDvbSubtitleGraphicsCanvas::GetRegions() const {
    return AddReference(regions);
}

CDvbSubtitleDisplayDefinition* CDvbSubtitleGraphicsCanvas::GetDisplayDefinition() const {
    return AddReference(display);
}

CDvbSubtitlePageComposition* CDvbSubtitleGraphicsCanvas::GetPageComposition() const {
    return AddReference(page);
}

void CDvbSubtitleGraphicsCanvas::GetScale(double& sx, double& sy) const {
    uint16_t displayWidth = 720, displayHeight = 576;
    if (display != nullptr) display->GetExtent(displayWidth, displayHeight);
    sx = static_cast<double>(width) / displayWidth;
    sy = static_cast<double>(height) / displayHeight;
}

void CDvbSubtitleGraphicsCanvas::GetWindowOrigin(double& x, double& y) const {
    uint16_t windowX = 0, windowY = 0;
    if (display != nullptr) display->GetWindowOrigin(windowX, windowY);
    x = windowX;
    y = windowY;
}

CDvbSubtitleColorDefinition* CDvbSubtitleGraphicsCanvas::GetColorDefinition(uint8_t id) const {
    for (int i = 0; i < colors->GetCount(); ++i) {
        CDvbSubtitleColorDefinition* definition = colors->Get(i);
        if (definition->GetIdentifier() == id) return definition;
        ReleaseReference(definition);
    }
    return nullptr;
}

namespace {

// Reads a raw segment into a new typed one and hands it to apply.
template <typename T, typename Apply> int ReadAndApply(CMpeg2DvbSubtitleSegment* raw, Apply apply) {
    RObject<T> segment(new T());
    const int result = segment->Read(raw);
    if (result < 0) return result;
    return apply(segment.ObjectPointer());
}

} // namespace

int CDvbSubtitleGraphicsCanvas::AddDisplaySet(CMpeg2DvbSubtitleDisplaySet* set) {
    if (set == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CList<CMpeg2DvbSubtitleSegment>> segments(set->GetSegments());
    for (int i = 0; i < segments->GetCount(); ++i) {
        RObject<CMpeg2DvbSubtitleSegment> raw(segments->Get(i));
        if (raw == nullptr) continue;
        if (properties != nullptr && !properties->InService(raw->GetPageIdentifier())) continue;
        int result = RESULT_OK;
        switch (raw->GetSegmentType()) {
        case CDvbSubtitlePageComposition::SegmentType:
            result = ReadAndApply<CDvbSubtitlePageComposition>(
                raw, [this](CDvbSubtitlePageComposition* s) { return SetPageComposition(s); });
            break;
        case CDvbSubtitleRegionComposition::SegmentType:
            result = ReadAndApply<CDvbSubtitleRegionComposition>(
                raw, [this](CDvbSubtitleRegionComposition* s) { return SetRegionComposition(s); });
            break;
        case CDvbSubtitleColorDefinition::SegmentType:
            result = ReadAndApply<CDvbSubtitleColorDefinition>(
                raw, [this](CDvbSubtitleColorDefinition* s) { return SetColorDefinition(s); });
            break;
        case CDvbSubtitleObjectData::SegmentType:
            result = ReadAndApply<CDvbSubtitleObjectData>(
                raw, [this](CDvbSubtitleObjectData* s) { return AddObjectData(s); });
            break;
        case CDvbSubtitleDisplayDefinition::SegmentType:
            result = ReadAndApply<CDvbSubtitleDisplayDefinition>(
                raw, [this](CDvbSubtitleDisplayDefinition* s) { return SetDisplayDefinition(s); });
            break;
        default:
            break;
        }
        if (result < 0) return result;
    }
    return RESULT_OK;
}

CDvbSubtitleGraphicsCanvas* CDvbSubtitleGraphicsCanvas::Copy() const {
    CDvbSubtitleGraphicsCanvas* copy = new CDvbSubtitleGraphicsCanvas(width, height, properties);
    copy->display = AddReference(display);
    copy->page = AddReference(page);
    for (int i = 0; i < colors->GetCount(); ++i) {
        RObject<CDvbSubtitleColorDefinition> definition(colors->Get(i));
        copy->colors->Add(definition);
    }
    for (int i = 0; i < regions->GetCount(); ++i) {
        RObject<CDvbSubtitleGraphicsRegion> region(regions->Get(i));
        RObject<CDvbSubtitleGraphicsRegion> duplicate(region->Copy(copy));
        copy->regions->Add(duplicate);
    }
    return copy;
}

int CDvbSubtitleGraphicsCanvas::SetDisplayDefinition(CDvbSubtitleDisplayDefinition* definition) {
    if (definition == nullptr) return RESULT_ARGUMENT_NULL;
    Replace(display, definition);
    return RESULT_OK;
}

int CDvbSubtitleGraphicsCanvas::SetPageComposition(CDvbSubtitlePageComposition* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    Replace(page, value);
    if (value->GetPageState() != 0) {
        regions->Clear();
        return RESULT_OK;
    }
    for (int i = regions->GetCount() - 1; i >= 0; --i) {
        RObject<CDvbSubtitleGraphicsRegion> region(regions->Get(i));
        if (!value->ContainsRegion(region->GetIdentifier())) regions->Remove(i);
    }
    return RESULT_OK;
}

int CDvbSubtitleGraphicsCanvas::SetRegionComposition(CDvbSubtitleRegionComposition* composition) {
    if (composition == nullptr) return RESULT_ARGUMENT_NULL;
    // A region the current page does not list (or one before any page) is
    // not shown.
    if (page == nullptr || !page->ContainsRegion(composition->GetIdentifier())) return RESULT_OK;
    RObject<CDvbSubtitleGraphicsRegion> target;
    for (int i = 0; i < regions->GetCount() && target == nullptr; ++i) {
        RObject<CDvbSubtitleGraphicsRegion> region(regions->Get(i));
        if (region->GetIdentifier() == composition->GetIdentifier()) target = region;
    }
    if (target == nullptr) {
        target = new CDvbSubtitleGraphicsRegion(this);
        regions->Add(target);
    }
    RObject<CDvbSubtitleColorDefinition> current(target->GetColorDefinition());
    if (current == nullptr || current->GetIdentifier() != composition->GetClutIdentifier()) {
        RObject<CDvbSubtitleColorDefinition> known(GetColorDefinition(composition->GetClutIdentifier()));
        // A definition kept from an earlier display set that cannot colour
        // this region leaves it the default table rather than failing it.
        uint32_t table[256];
        const int depth = composition->GetPixelDepth();
        if (known != nullptr && (depth > 8 || known->GetTable(kBgra, table, 1 << depth) < 0)) known = nullptr;
        target->UseColorDefinition(known);
    }
    return target->SetRegionComposition(composition);
}

int CDvbSubtitleGraphicsCanvas::SetColorDefinition(CDvbSubtitleColorDefinition* definition) {
    if (definition == nullptr) return RESULT_ARGUMENT_NULL;
    bool replaced = false;
    for (int i = 0; i < colors->GetCount() && !replaced; ++i) {
        RObject<CDvbSubtitleColorDefinition> known(colors->Get(i));
        if (known->GetIdentifier() != definition->GetIdentifier()) continue;
        colors->Set(i, definition);
        replaced = true;
    }
    if (!replaced) colors->Add(definition);
    for (int i = 0; i < regions->GetCount(); ++i) {
        RObject<CDvbSubtitleGraphicsRegion> region(regions->Get(i));
        const int result = region->SetColorDefinition(definition);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CDvbSubtitleGraphicsCanvas::AddObjectData(CDvbSubtitleObjectData* object) {
    if (object == nullptr) return RESULT_ARGUMENT_NULL;
    if (object->GetObjectCoding() != 0) return RESULT_OK;
    for (int i = 0; i < regions->GetCount(); ++i) {
        RObject<CDvbSubtitleGraphicsRegion> region(regions->Get(i));
        RObject<CDvbSubtitleRegionComposition> composition(region->GetRegionComposition());
        if (composition == nullptr || !composition->ContainsObject(object->GetIdentifier())) continue;
        const int result = region->AddObjectData(object);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
