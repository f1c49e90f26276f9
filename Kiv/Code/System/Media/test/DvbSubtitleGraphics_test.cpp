#include "CByteArray.h"
#include "CList.h"
#include "Media/CBufferDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Dvb/DvbSubtitle.h"
#include "Media/Dvb/DvbSubtitleBitmapConverter.h"
#include "Media/Dvb/DvbSubtitleDataReference.h"
#include "Media/Dvb/DvbSubtitleGraphics.h"
#include "Media/Dvb/DvbSubtitleProperties.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

unsigned char Hi(int v) {
    return static_cast<unsigned char>(v >> 8);
}
unsigned char Lo(int v) {
    return static_cast<unsigned char>(v);
}

// Builds display sets segment by segment.
class SetBuilder {
public:
    SetBuilder& Segment(uint8_t type, const Bytes& data, uint16_t page = 1) {
        RObject<CByteArray> array;
        if (!data.empty()) array = new CByteArray(data.data(), static_cast<int>(data.size()));
        RObject<CMpeg2DvbSubtitleSegment> segment(new CMpeg2DvbSubtitleSegment(type, page, array));
        RObject<CList<CMpeg2DvbSubtitleSegment>> list(set->GetSegments());
        list->Add(segment);
        return *this;
    }
    SetBuilder& Display(int width, int height) {
        return Segment(0x14, {0x00, Hi(width - 1), Lo(width - 1), Hi(height - 1), Lo(height - 1)});
    }
    // Regions as (id, x, y).
    SetBuilder& Page(int state, const std::vector<std::vector<int>>& regions, uint16_t page = 1) {
        Bytes data = {0x1E, static_cast<unsigned char>(state << 2)};
        for (const auto& r : regions)
            data.insert(data.end(), {Lo(r[0]), 0xFF, Hi(r[1]), Lo(r[1]), Hi(r[2]), Lo(r[2])});
        return Segment(0x10, data, page);
    }
    // Objects as (id, x, y); level 2 is 4 bits per pixel.
    SetBuilder& Region(int id, int width, int height, int level, int clut, int fill4,
                       const std::vector<std::vector<int>>& objects, uint16_t page = 1) {
        Bytes data = {Lo(id),
                      0x08,
                      Hi(width),
                      Lo(width),
                      Hi(height),
                      Lo(height),
                      static_cast<unsigned char>(level << 5 | level << 2),
                      Lo(clut),
                      0x00,
                      static_cast<unsigned char>(fill4 << 4)};
        for (const auto& o : objects)
            data.insert(data.end(), {Hi(o[0]), Lo(o[0]), Hi(o[1]), Lo(o[1]), Hi(o[2]), Lo(o[2])});
        return Segment(0x11, data, page);
    }
    // One full-range 4-bit entry.
    SetBuilder& Clut(int id, int entry, int y, int cr, int cb, int t) {
        return Segment(0x12, {Lo(id), 0x00, Lo(entry), 0x41, Lo(y), Lo(cr), Lo(cb), Lo(t)});
    }
    // A 4-bit object of lines x width pixels of one non-zero code, bottom field empty.
    SetBuilder& Object(int id, int width, int lines, int code) {
        // Codes (never 0) two per byte, then the end of the string.
        Bytes simple = {0x11};
        Bytes nibbles(width, static_cast<unsigned char>(code));
        nibbles.insert(nibbles.end(), {0, 0});
        if (nibbles.size() % 2) nibbles.push_back(0);
        for (size_t i = 0; i < nibbles.size(); i += 2)
            simple.push_back(static_cast<unsigned char>(nibbles[i] << 4 | nibbles[i + 1]));
        simple.push_back(0xF0);
        Bytes top;
        for (int i = 0; i < lines; ++i)
            top.insert(top.end(), simple.begin(), simple.end());
        Bytes data = {
            Hi(id), Lo(id), 0x00, Hi(static_cast<int>(top.size())), Lo(static_cast<int>(top.size())), 0, 0};
        data.insert(data.end(), top.begin(), top.end());
        return Segment(0x13, data);
    }
    RObject<CMpeg2DvbSubtitleDisplaySet> Build() { return set; }

private:
    RObject<CMpeg2DvbSubtitleDisplaySet> set{new CMpeg2DvbSubtitleDisplaySet()};
};

RObject<CDvbSubtitleGraphicsCanvas> Canvas(int width = 720, int height = 576, uint16_t ancillary = 2) {
    RObject<CDvbSubtitleProperties> properties(new CDvbSubtitleProperties(1, ancillary));
    return RObject<CDvbSubtitleGraphicsCanvas>(new CDvbSubtitleGraphicsCanvas(width, height, properties));
}

RObject<CDvbSubtitleGraphicsRegion> RegionAt(CDvbSubtitleGraphicsCanvas* canvas, int index) {
    RObject<CList<CDvbSubtitleGraphicsRegion>> list(canvas->GetRegions());
    return RObject<CDvbSubtitleGraphicsRegion>(list->Get(index));
}

struct Rect {
    double x, y, w, h;
};

Rect BitmapRect(CDvbSubtitleGraphicsRegion* region, int index) {
    RObject<CSubtitleGraphicsBitmap> bitmap(region->GetBitmap(index));
    Rect r{};
    bitmap->GetRectangle(r.x, r.y, r.w, r.h);
    return r;
}

uint32_t FirstPixel(CDvbSubtitleGraphicsRegion* region, int index) {
    RObject<CSubtitleGraphicsBitmap> bitmap(region->GetBitmap(index));
    uint32_t format = 0;
    int width = 0, stride = 0, height = 0;
    CByteArray* bytes = nullptr;
    bitmap->GetBitmap(format, width, stride, height, bytes);
    RObject<CByteArray> held(bytes);
    EXPECT_EQ(FourCharCode("BGRA"), format);
    EXPECT_EQ(4 * width, stride);
    return *reinterpret_cast<const uint32_t*>(bytes->GetData());
}

} // namespace

TEST(DvbSubtitleMedia, PropertiesNameTheServicePages) {
    RObject<CDvbSubtitleProperties> properties(new CDvbSubtitleProperties(1, 2));
    EXPECT_EQ(FourCharCode("dvbs"), properties->GetType());
    EXPECT_TRUE(properties->InService(1));
    EXPECT_TRUE(properties->InService(2));
    EXPECT_FALSE(properties->InService(3));
}

TEST(DvbSubtitleMedia, DataReferenceWritesTheFieldWhileLocked) {
    RObject<CMpeg2DvbSubtitleDisplaySet> set(SetBuilder().Segment(0x80, Bytes(10, 0x5A)).Build());
    RObject<CDvbSubtitleDataReference> reference(new CDvbSubtitleDataReference(set));
    const int length = 3 + 6 + 10;
    EXPECT_EQ(length, reference->GetLength());
    EXPECT_EQ(nullptr, reference->GetData());
    ASSERT_EQ(RESULT_OK, reference->Lock());
    EXPECT_EQ(length, reference->GetLength());
    const unsigned char* data = reference->GetData();
    ASSERT_NE(nullptr, data);
    Bytes expected = {0x20, 0x00, 0x0F, 0x80, 0x00, 0x01, 0x00, 0x0A};
    expected.insert(expected.end(), 10, 0x5A);
    expected.push_back(0xFF);
    EXPECT_EQ(expected, Bytes(data, data + length));
    // A nested lock keeps the bytes the outer one handed out.
    ASSERT_EQ(RESULT_OK, reference->Lock());
    EXPECT_EQ(data, reference->GetData());
    reference->Unlock();
    EXPECT_EQ(data, reference->GetData());
    EXPECT_EQ(expected, Bytes(data, data + length));
    reference->Unlock();
    EXPECT_EQ(nullptr, reference->GetData());
    EXPECT_FALSE(reference->IsLocked());

    RObject<CDvbSubtitleDataReference> empty(new CDvbSubtitleDataReference(nullptr));
    EXPECT_EQ(RESULT_NULL_POINTER, empty->Lock());
    EXPECT_EQ(0, empty->GetLength());
    EXPECT_FALSE(empty->IsLocked());
}

TEST(DvbSubtitleCanvas, ObjectsArePlacedAndScaledToTheOutput) {
    // No display definition: 720 x 576 onto 1920 x 1080.
    RObject<CDvbSubtitleGraphicsCanvas> canvas(Canvas(1920, 1080));
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder()
                                                   .Page(2, {{1, 100, 400}})
                                                   .Region(1, 200, 40, 2, 0, 0, {{5, 20, 10}})
                                                   .Object(5, 8, 3, 1)
                                                   .Build()));
    ASSERT_EQ(1, canvas->GetRegionCount());
    RObject<CDvbSubtitleGraphicsRegion> region(RegionAt(canvas, 0));
    ASSERT_EQ(1, region->GetBitmapCount());
    const Rect r = BitmapRect(region, 0);
    EXPECT_NEAR(320.0, r.x, 1e-9);
    EXPECT_NEAR(768.75, r.y, 1e-9);
    EXPECT_NEAR(8 * 1920.0 / 720, r.w, 1e-9);
    EXPECT_NEAR(6 * 1.875, r.h, 1e-9);
    double x, y, w, h;
    region->GetBackgroundRectangle(x, y, w, h);
    EXPECT_NEAR(100 * 1920.0 / 720, x, 1e-9);
    EXPECT_NEAR(750.0, y, 1e-9);
    EXPECT_NEAR(200 * 1920.0 / 720, w, 1e-9);
    EXPECT_NEAR(75.0, h, 1e-9);
    // Default 16-entry table: code 1 is opaque red; fill code 0 is transparent.
    EXPECT_EQ(0xFFFF0000u, FirstPixel(region, 0));
    uint8_t cr, cg, cb, ca;
    region->GetBackgroundColor(cr, cg, cb, ca);
    EXPECT_EQ(0, ca);

    // A display definition of the output's size: scale 1.
    RObject<CDvbSubtitleGraphicsCanvas> full(Canvas(1920, 1080));
    ASSERT_EQ(RESULT_OK, full->AddDisplaySet(SetBuilder().Display(1920, 1080).Build()));
    double sx = 0, sy = 0;
    full->GetScale(sx, sy);
    EXPECT_EQ(1.0, sx);
    EXPECT_EQ(1.0, sy);
}

TEST(DvbSubtitleCanvas, PagesKeepOrDropRegions) {
    RObject<CDvbSubtitleGraphicsCanvas> canvas(Canvas());
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder()
                                                   .Page(2, {{1, 0, 0}, {2, 0, 100}})
                                                   .Region(1, 20, 4, 2, 0, 0, {{1, 0, 0}})
                                                   .Region(2, 20, 4, 2, 0, 0, {{2, 0, 0}})
                                                   .Region(3, 20, 4, 2, 0, 0, {})
                                                   .Object(1, 4, 2, 2)
                                                   .Object(2, 4, 2, 3)
                                                   .Build()));
    // Region 3 is not on the page: ignored.
    ASSERT_EQ(2, canvas->GetRegionCount());

    // The normal case keeps the listed region with its bitmap.
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder().Page(0, {{2, 0, 100}}).Build()));
    ASSERT_EQ(1, canvas->GetRegionCount());
    RObject<CDvbSubtitleGraphicsRegion> kept(RegionAt(canvas, 0));
    EXPECT_EQ(2, kept->GetIdentifier());
    EXPECT_EQ(1, kept->GetBitmapCount());

    // A second object for the region in a normal-case update: two bitmaps, newer last.
    ASSERT_EQ(RESULT_OK,
              canvas->AddDisplaySet(SetBuilder().Page(0, {{2, 0, 100}}).Object(2, 4, 2, 4).Build()));
    ASSERT_EQ(2, kept->GetBitmapCount());
    EXPECT_EQ(0xFFFFFF00u, FirstPixel(kept, 0));
    EXPECT_EQ(0xFF0000FFu, FirstPixel(kept, 1));

    // A mode change clears the page; the compositions that follow rebuild it.
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder().Page(2, {{7, 0, 0}}).Build()));
    EXPECT_EQ(0, canvas->GetRegionCount());
    ASSERT_EQ(RESULT_OK,
              canvas->AddDisplaySet(SetBuilder().Page(2, {{7, 0, 0}}).Region(7, 20, 4, 2, 0, 0, {}).Build()));
    ASSERT_EQ(1, canvas->GetRegionCount());
    EXPECT_EQ(0, RegionAt(canvas, 0)->GetBitmapCount());
}

TEST(DvbSubtitleCanvas, OtherPagesAndRegionsBeforeAPageChangeNothing) {
    RObject<CDvbSubtitleGraphicsCanvas> canvas(Canvas(720, 576, 2));
    // Region before any page composition: ignored.
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder().Region(1, 20, 4, 2, 0, 0, {}).Build()));
    EXPECT_EQ(0, canvas->GetRegionCount());
    // Page 3 is not the service's.
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder()
                                                   .Page(2, {{1, 0, 0}}, 3)
                                                   .Region(1, 20, 4, 2, 0, 0, {}, 3)
                                                   .Segment(0x13, {0x01}, 3)
                                                   .Build()));
    EXPECT_EQ(0, canvas->GetRegionCount());
    EXPECT_EQ(nullptr, RObject<CDvbSubtitlePageComposition>(canvas->GetPageComposition()).ObjectPointer());
    // The ancillary page applies.
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(
                             SetBuilder().Page(2, {{1, 0, 0}}, 2).Region(1, 20, 4, 2, 0, 0, {}, 2).Build()));
    EXPECT_EQ(1, canvas->GetRegionCount());
}

TEST(DvbSubtitleCanvas, ColourTablesReachBackgroundsButNotDecodedBitmaps) {
    RObject<CDvbSubtitleGraphicsCanvas> canvas(Canvas());
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder()
                                                   .Page(2, {{1, 0, 0}})
                                                   .Region(1, 20, 4, 2, 1, 3, {{1, 0, 0}})
                                                   .Object(1, 4, 2, 3)
                                                   .Build()));
    RObject<CDvbSubtitleGraphicsRegion> region(RegionAt(canvas, 0));
    uint8_t r, g, b, a;
    region->GetBackgroundColor(r, g, b, a);
    EXPECT_EQ((std::vector<int>{255, 255, 0, 255}), (std::vector<int>{r, g, b, a}));
    // CLUT 1 makes entry 3 white; CLUT 2 is another region's.
    RObject<CDvbSubtitleGraphicsCanvas> before(canvas->Copy());
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(
                             SetBuilder().Clut(2, 3, 16, 128, 128, 0).Clut(1, 3, 235, 128, 128, 0).Build()));
    region->GetBackgroundColor(r, g, b, a);
    EXPECT_EQ((std::vector<int>{254, 254, 254, 255}), (std::vector<int>{r, g, b, a}));
    EXPECT_EQ(0xFFFFFF00u, FirstPixel(region, 0));
    // The copy made before is frozen.
    RObject<CDvbSubtitleGraphicsRegion> frozen(RegionAt(before, 0));
    frozen->GetBackgroundColor(r, g, b, a);
    EXPECT_EQ((std::vector<int>{255, 255, 0, 255}), (std::vector<int>{r, g, b, a}));
    // A new object now decodes with the CLUT.
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder().Page(0, {{1, 0, 0}}).Object(1, 4, 2, 3).Build()));
    EXPECT_EQ(0xFFFEFEFEu, FirstPixel(region, 1));
    EXPECT_EQ(1, frozen->GetBitmapCount());
}

TEST(DvbSubtitleCanvas, DamagedSegmentsEndTheSetWithTheirError) {
    struct Case {
        const char* name;
        RObject<CMpeg2DvbSubtitleDisplaySet> set;
        int result;
        int regions;
    };
    std::vector<Case> cases;
    cases.push_back({"depth 1 region has no table",
                     SetBuilder().Page(2, {{1, 0, 0}}).Region(1, 4, 4, 0, 0, 0, {}).Build(),
                     RESULT_NOT_SUPPORTED, 1});
    cases.push_back({"page cut short", SetBuilder().Segment(0x10, {0x1E}).Build(), RESULT_END_OF_STREAM, 0});
    cases.push_back({"object with a bad data type",
                     SetBuilder()
                         .Page(2, {{1, 0, 0}})
                         .Region(1, 4, 4, 2, 0, 0, {{1, 0, 0}})
                         .Segment(0x13, {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x33})
                         .Build(),
                     RESULT_FORMAT_ERROR, 1});
    cases.push_back(
        {"clut entry beyond a 4-bit table",
         SetBuilder().Page(2, {{1, 0, 0}}).Region(1, 4, 4, 2, 0, 0, {}).Clut(0, 16, 235, 128, 128, 0).Build(),
         RESULT_INDEX_OUT_OF_RANGE, 1});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CDvbSubtitleGraphicsCanvas> canvas(Canvas());
        EXPECT_EQ(c.result, canvas->AddDisplaySet(c.set));
        EXPECT_EQ(c.regions, canvas->GetRegionCount());
        if (c.regions > 0) EXPECT_EQ(0, RegionAt(canvas, 0)->GetBitmapCount());
    }
}

TEST(DvbSubtitleCanvas, ColourTableBeforeTheRegionIsUsed) {
    RObject<CDvbSubtitleGraphicsCanvas> canvas(Canvas());
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(SetBuilder()
                                                   .Clut(1, 3, 235, 128, 128, 0)
                                                   .Page(2, {{1, 0, 0}})
                                                   .Region(1, 20, 4, 2, 1, 3, {{1, 0, 0}})
                                                   .Object(1, 4, 2, 3)
                                                   .Build()));
    RObject<CDvbSubtitleGraphicsRegion> region(RegionAt(canvas, 0));
    uint8_t r, g, b, a;
    region->GetBackgroundColor(r, g, b, a);
    EXPECT_EQ((std::vector<int>{254, 254, 254, 255}), (std::vector<int>{r, g, b, a}));
    EXPECT_EQ(0xFFFEFEFEu, FirstPixel(region, 0));
    // A region composition naming another CLUT goes back to the default table.
    ASSERT_EQ(RESULT_OK,
              canvas->AddDisplaySet(
                  SetBuilder().Page(0, {{1, 0, 0}}).Region(1, 20, 4, 2, 2, 3, {{1, 0, 0}}).Build()));
    region->GetBackgroundColor(r, g, b, a);
    EXPECT_EQ((std::vector<int>{255, 255, 0, 255}), (std::vector<int>{r, g, b, a}));
}

TEST(DvbSubtitleCanvas, DamagedDisplaySetsNeverBreakThePage) {
    // A whole display set, then every truncation and byte changes at every
    // place: each is refused with an error or applied, and the page stays usable.
    RObject<CMpeg2DvbSubtitleDisplaySet> whole(SetBuilder()
                                                   .Display(720, 576)
                                                   .Page(2, {{1, 10, 20}, {2, 10, 300}})
                                                   .Region(1, 40, 6, 2, 1, 3, {{1, 0, 0}, {2, 8, 2}})
                                                   .Region(2, 40, 6, 2, 1, 0, {{2, 0, 0}})
                                                   .Clut(1, 3, 235, 128, 128, 0)
                                                   .Object(1, 12, 3, 3)
                                                   .Object(2, 6, 2, 5)
                                                   .Segment(0x80, {})
                                                   .Build());
    CByteArray* written = nullptr;
    ASSERT_EQ(RESULT_OK, whole->Write(written));
    RObject<CByteArray> held(written);
    const Bytes field(written->GetData(), written->GetData() + written->GetLength());
    std::vector<Bytes> damaged;
    for (size_t cut = 0; cut < field.size(); ++cut)
        damaged.emplace_back(field.begin(), field.begin() + static_cast<long>(cut));
    for (size_t at = 0; at < field.size(); ++at)
        for (unsigned char value : {0x00, 0x01, 0x0F, 0x7F, 0x80, 0xF0, 0xFF}) {
            Bytes changed = field;
            changed[at] = value;
            damaged.push_back(changed);
        }
    RObject<CDvbSubtitleGraphicsCanvas> canvas(Canvas());
    int refused = 0;
    for (const Bytes& bytes : damaged) {
        RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
        int result = set->Read(array);
        if (result >= 0) result = canvas->AddDisplaySet(set);
        if (result < 0) ++refused;
        RObject<CDvbSubtitleGraphicsCanvas> copy(canvas->Copy());
        for (int i = 0; i < copy->GetRegionCount(); ++i) {
            RObject<CSubtitleGraphicsRegion> region(copy->GetRegion(i));
            for (int b = 0; b < region->GetBitmapCount(); ++b) {
                RObject<CSubtitleGraphicsBitmap> bitmap(region->GetBitmap(b));
                uint32_t format = 0;
                int width = 0, stride = 0, height = 0;
                CByteArray* pixels = nullptr;
                bitmap->GetBitmap(format, width, stride, height, pixels);
                RObject<CByteArray> pixelsHeld(pixels);
                ASSERT_EQ(width * height * 4, pixels != nullptr ? pixels->GetLength() : 0);
            }
        }
    }
    EXPECT_GT(refused, static_cast<int>(field.size()));
    // The whole set still applies afterwards.
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(whole));
    EXPECT_EQ(2, canvas->GetRegionCount());
}

namespace {

// A DVB subtitle converter over a service of pages 1 and 2.
struct DvbConverter {
    RObject<CDvbSubtitleBitmapConverter> converter{new CDvbSubtitleBitmapConverter()};
    int Begin(bool service = true) {
        RObject<CSubtitleProperties> properties(new CSubtitleProperties());
        properties->SetFormat(FourCharCode("dvbs"));
        properties->SetTimeScale(90000);
        if (service)
            properties->AddExtension(RObject<CDvbSubtitleProperties>(new CDvbSubtitleProperties(1, 2)));
        const int result = converter->SetInputProperties(properties);
        return result < 0 ? result : converter->Begin();
    }
    static RObject<CSubtitleSample> Sample(int64_t time, int duration, CMpeg2DvbSubtitleDisplaySet* set) {
        RObject<CSubtitleSample> sample(new CSubtitleSample(duration));
        sample->SetTime(time);
        if (set != nullptr)
            sample->SetDataReference(RObject<CDvbSubtitleDataReference>(new CDvbSubtitleDataReference(set)));
        return sample;
    }
    // The one output of an input, which must be handed out at once.
    RObject<CSubtitleSample> Convert(CSubtitleSample* input, int& result) {
        CSubtitleSample* out = nullptr;
        bool more = true;
        result = converter->Convert(input, out, more);
        EXPECT_FALSE(more);
        return RObject<CSubtitleSample>(out);
    }
};

// The page an output sample draws, null when it has no picture.
RObject<CDvbSubtitleGraphicsCanvas> DrawnPage(CSubtitleSample* sample) {
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    auto* graphics = dynamic_cast<CSubtitleGraphicsDataReference*>(data.ObjectPointer());
    if (graphics == nullptr) return RObject<CDvbSubtitleGraphicsCanvas>();
    RObject<CSubtitleGraphicsCanvas> canvas(graphics->GetCanvas());
    return RObject<CDvbSubtitleGraphicsCanvas>(
        AddReference(dynamic_cast<CDvbSubtitleGraphicsCanvas*>(canvas.ObjectPointer())));
}

} // namespace

TEST(DvbSubtitleConverter, EachPictureKeepsThePageAsItsDisplaySetLeftIt) {
    DvbConverter c;
    c.converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, 1920);
    c.converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, 1080);
    ASSERT_EQ(RESULT_OK, c.Begin());
    const CSubtitleProperties* output = c.converter->GetOutputProperties();
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(FourCharCode("bmap"), output->GetFormat());
    RObject<CBitmapSubtitleProperties> bitmap(output->GetExtension<CBitmapSubtitleProperties>());
    ASSERT_NE(nullptr, bitmap.ObjectPointer());
    EXPECT_EQ((std::vector<int>{1920, 1080}), (std::vector<int>{bitmap->GetWidth(), bitmap->GetHeight()}));

    int result = 0;
    // Two regions, one on the ancillary page; a region of page 3 is not the service's.
    RObject<CSubtitleSample> first(c.Convert(DvbConverter::Sample(90000, 45000,
                                                                  SetBuilder()
                                                                      .Page(2, {{1, 10, 20}, {2, 10, 300}})
                                                                      .Region(1, 20, 4, 2, 0, 0, {{1, 0, 0}})
                                                                      .Region(2, 20, 4, 2, 0, 0, {}, 2)
                                                                      .Region(3, 20, 4, 2, 0, 0, {}, 3)
                                                                      .Object(1, 4, 2, 1)
                                                                      .Build()),
                                             result));
    ASSERT_EQ(RESULT_OK, result);
    ASSERT_NE(nullptr, first.ObjectPointer());
    EXPECT_EQ(90000, first->GetTime());
    EXPECT_EQ(45000, first->GetDuration());
    RObject<CDvbSubtitleGraphicsCanvas> firstPage(DrawnPage(first));
    ASSERT_NE(nullptr, firstPage.ObjectPointer());
    int w = 0, h = 0;
    firstPage->GetDimensions(w, h);
    EXPECT_EQ((std::vector<int>{1920, 1080}), (std::vector<int>{w, h}));
    ASSERT_EQ(2, firstPage->GetRegionCount());
    EXPECT_EQ(1, RegionAt(firstPage, 0)->GetBitmapCount());

    // Only the end of a display set: the unchanged page again.
    RObject<CSubtitleSample> again(
        c.Convert(DvbConverter::Sample(135000, 45000, SetBuilder().Segment(0x80, {}).Build()), result));
    ASSERT_EQ(RESULT_OK, result);
    RObject<CDvbSubtitleGraphicsCanvas> againPage(DrawnPage(again));
    ASSERT_NE(nullptr, againPage.ObjectPointer());
    EXPECT_EQ(2, againPage->GetRegionCount());
    EXPECT_NE(firstPage.ObjectPointer(), againPage.ObjectPointer());

    // A new page without regions clears the page but not the earlier pictures.
    RObject<CSubtitleSample> cleared(
        c.Convert(DvbConverter::Sample(180000, 9000, SetBuilder().Page(2, {}).Build()), result));
    ASSERT_EQ(RESULT_OK, result);
    RObject<CDvbSubtitleGraphicsCanvas> clearedPage(DrawnPage(cleared));
    ASSERT_NE(nullptr, clearedPage.ObjectPointer());
    EXPECT_EQ(0, clearedPage->GetRegionCount());
    EXPECT_EQ(2, firstPage->GetRegionCount());
    EXPECT_EQ(1, RegionAt(firstPage, 0)->GetBitmapCount());
    EXPECT_EQ(2, againPage->GetRegionCount());

    // A sample without data: an empty sample of its span.
    RObject<CSubtitleSample> gap(c.Convert(DvbConverter::Sample(189000, 3000, nullptr), result));
    ASSERT_EQ(RESULT_OK, result);
    ASSERT_NE(nullptr, gap.ObjectPointer());
    EXPECT_EQ(189000, gap->GetTime());
    EXPECT_EQ(3000, gap->GetDuration());
    EXPECT_EQ(nullptr, RObject<CMediaSampleDataReference>(gap->GetDataReference()).ObjectPointer());

    // Draining holds nothing back.
    RObject<CSubtitleSample> none(c.Convert(nullptr, result));
    EXPECT_EQ(RESULT_OK, result);
    EXPECT_EQ(nullptr, none.ObjectPointer());
}

TEST(DvbSubtitleConverter, RefusesWhatIsNotADvbService) {
    DvbConverter noService;
    EXPECT_EQ(RESULT_NULL_POINTER, noService.Begin(false));

    DvbConverter c;
    ASSERT_EQ(RESULT_OK, c.Begin());
    EXPECT_EQ(640, c.converter->GetWidth());
    EXPECT_EQ(480, c.converter->GetHeight());
    int result = 0;
    struct Case {
        const char* name;
        RObject<CMediaSampleDataReference> data;
        int result;
    } cases[] = {
        {"bytes that are no display set",
         RObject<CMediaSampleDataReference>(new CBufferDataReference(RObject<CByteArray>(new CByteArray(4)))),
         RESULT_NULL_POINTER},
        {"a reference without a display set",
         RObject<CMediaSampleDataReference>(new CDvbSubtitleDataReference(nullptr)), RESULT_NULL_POINTER},
        {"a damaged segment",
         RObject<CMediaSampleDataReference>(
             new CDvbSubtitleDataReference(SetBuilder().Segment(0x10, {0x1E}).Build())),
         RESULT_END_OF_STREAM},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        RObject<CSubtitleSample> sample(new CSubtitleSample(3000));
        sample->SetDataReference(k.data);
        RObject<CSubtitleSample> out(c.Convert(sample, result));
        EXPECT_EQ(k.result, result);
        EXPECT_EQ(nullptr, out.ObjectPointer());
    }
    // The converter goes on with the next good display set.
    RObject<CSubtitleSample> good(c.Convert(
        DvbConverter::Sample(0, 3000, SetBuilder().Page(2, {{1, 0, 0}}).Region(1, 8, 2, 2, 0, 0, {}).Build()),
        result));
    ASSERT_EQ(RESULT_OK, result);
    RObject<CDvbSubtitleGraphicsCanvas> page(DrawnPage(good));
    ASSERT_NE(nullptr, page.ObjectPointer());
    EXPECT_EQ(1, page->GetRegionCount());
}
