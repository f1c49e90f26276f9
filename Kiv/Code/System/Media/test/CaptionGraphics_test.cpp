// Decoded captions become scenes: 608 style runs and 708 windows placed in
// the caption area, drawn in their colours.
#include "SubtitleGraphicsTestScene.h"

#include "CString.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/Caption/C708Caption.h"
#include "Media/Caption/CaptionDecoder.h"
#include "Media/Subtitle/CaptionGraphicsRenderer.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/Subtitle/SubtitleGraphicsRenderer.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Orvelle::Kiv {
namespace {

using namespace SubtitleGraphicsTest;

uint8_t Odd(uint8_t value) {
    value &= 0x7F;
    return (__builtin_popcount(value) & 1) != 0 ? value : static_cast<uint8_t>(value | 0x80);
}

// Line-21 pairs one frame each; control pairs twice, as equipment sends them.
struct Line21 {
    CCaptionDecoder* decoder;
    int64_t frame = 1;
    void Pair(int field, uint8_t a, uint8_t b) { decoder->DecodeVBI(frame++, field, Odd(a), b == 0 ? 0x80 : Odd(b)); }
    void Control(int field, uint8_t a, uint8_t b) {
        Pair(field, a, b);
        Pair(field, a, b);
    }
    void Text(int field, const std::string& text) {
        for (size_t i = 0; i < text.size(); i += 2)
            Pair(field, static_cast<uint8_t>(text[i]), i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0);
    }
};

class RecordingDelegate : public ICaptionGraphicsDelegate {
public:
    ~RecordingDelegate() override {
        for (auto* canvas : canvases)
            if (canvas != nullptr) canvas->Release();
    }
    void OnCaptionRendered(CCaptionGraphicsCanvas* canvas) override {
        canvases.push_back(AddReference(canvas));
    }
    CCaptionGraphicsCanvas* Last() const { return canvases.empty() ? nullptr : canvases.back(); }
    std::vector<CCaptionGraphicsCanvas*> canvases;
};

struct Fixture {
    RecordingDelegate delegate;
    RObject<CCaptionDecoder> decoder{new CCaptionDecoder()};
    RObject<CCaptionGraphicsRenderer> renderer;
    Line21 feed{decoder};

    Fixture(int width, int height, int channel) : renderer(new CCaptionGraphicsRenderer(width, height, &delegate)) {
        decoder->ConnectRenderer(renderer);
        renderer->SetDecodeChannel(channel);
    }
    ~Fixture() { decoder->DisconnectRenderer(renderer); }
};

std::string TextOf(CString* text) {
    RObject<CString> held = text;
    return held != nullptr ? held->GetChars() : "<null>";
}

Picture Draw(CSubtitleGraphicsCanvas* canvas) {
    RObject<CGraphicsContext> context = new CGraphicsContext_CoreVideo();
    RObject<CSubtitleGraphicsRenderer> renderer = new CSubtitleGraphicsRenderer_CoreGraphics(context);
    RObject<CSubtitleGraphicsDataReference> reference = new CSubtitleGraphicsDataReference(renderer, canvas);
    Picture picture;
    int w = 0, h = 0;
    canvas->GetDimensions(w, h);
    if (reference->Lock() >= 0) picture = Picture::Copy(reference->GetData(), reference->GetStride(), w, h);
    reference->Unlock();
    return picture;
}

TEST(CaptionGraphics, CaptionAreaIsTheInnerPartOfTheCentred4x3Picture) {
    struct Case {
        int width, height;
        double x, y, w, h;
    };
    const Case cases[] = {
        {1920, 1080, 384, 108, 1152, 864},
        {640, 480, 64, 48, 512, 384},
        {480, 640, 48, 176, 384, 288}, // taller than 4:3: centred vertically
    };
    for (const Case& c : cases) {
        double x, y, w, h;
        CCaptionGraphicsRenderer::GetCaptionArea(c.width, c.height, x, y, w, h);
        EXPECT_DOUBLE_EQ(c.x, x) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(c.y, y);
        EXPECT_DOUBLE_EQ(c.w, w);
        EXPECT_DOUBLE_EQ(c.h, h);
    }
    double x, y, w, h;
    CCaptionGraphicsRenderer::Get4x3Rectangle(1920, 1080, x, y, w, h);
    EXPECT_DOUBLE_EQ(240, x);
    EXPECT_DOUBLE_EQ(1440, w);
}

TEST(CaptionGraphics, MidRowCodesSplitA608RowIntoColouredRegions) {
    Fixture f(640, 480, 0);
    f.feed.Control(0, 0x14, 0x20); // pop-on
    f.feed.Control(0, 0x11, 0x40); // row 1, white
    f.feed.Text(0, "AB");
    f.feed.Control(0, 0x11, 0x22); // mid-row: green
    f.feed.Text(0, "CD");
    f.feed.Control(0, 0x14, 0x2F); // end of caption: shown
    CCaptionGraphicsCanvas* canvas = f.delegate.Last();
    ASSERT_NE(nullptr, canvas);
    ASSERT_EQ(2, canvas->GetRegionCount());
    EXPECT_EQ("AB\nCD", TextOf(canvas->GetText()));

    // Caption area (64, 48, 512, 384): cells of 16 x 25.6.
    const double expected[2][2] = {{64, 32}, {64 + 3 * 16, 32}};
    for (int i = 0; i < 2; ++i) {
        RObject<CSubtitleGraphicsRegion> region = canvas->GetRegion(i);
        double x, y, w, h;
        region->GetForegroundRectangle(x, y, w, h);
        EXPECT_DOUBLE_EQ(expected[i][0], x);
        EXPECT_DOUBLE_EQ(48, y);
        EXPECT_DOUBLE_EQ(expected[i][1], w);
        EXPECT_DOUBLE_EQ(25.6, h);
        region->GetBackgroundRectangle(x, y, w, h);
        EXPECT_DOUBLE_EQ(expected[i][0] - 16, x);
        EXPECT_DOUBLE_EQ(expected[i][1] + 32, w);
        RObject<CSubtitleGraphicsString> string = region->GetString(0);
        uint8_t r, g, b, a;
        string->GetForegroundColor(r, g, b, a);
        EXPECT_EQ(i == 0 ? 200 : 0, r);
        EXPECT_EQ(i == 0 ? 200 : 255, g);
        EXPECT_DOUBLE_EQ(25.6, string->GetFontSize());
        EXPECT_EQ(std::string(CSubtitleGraphicsString::FontFamily_MonospaceSerif), TextOf(string->GetFontFamily()));
    }

    // Drawn: black boxes on row 1, white-grey ink in the first, green ink in the second, nothing below.
    Picture p = Draw(canvas);
    EXPECT_EQ(Bgra(0, 0, 0, 255), p.At(50, 50));
    EXPECT_GT(p.CountColor(64, 48, 32, 26, 200, 200, 200), 20);
    EXPECT_EQ(0, p.CountColor(64, 48, 32, 26, 0, 255, 0));
    EXPECT_GT(p.CountColor(112, 48, 32, 26, 0, 255, 0), 20);
    EXPECT_EQ(0, p.CountInk(0, 80, 640, 400));

    // Erasing the displayed memory tells the delegate that nothing is shown.
    f.feed.Control(0, 0x14, 0x2C);
    EXPECT_EQ(nullptr, f.delegate.Last());
}

TEST(CaptionGraphics, StylesOfTheRowAttribute) {
    // PAC second bytes: colour in bits 1-3, underline in bit 0, indent codes from 0x50.
    struct Case {
        uint8_t pac;
        uint8_t r, g, b;
        int style;
    };
    const Case cases[] = {
        {0x40, 200, 200, 200, 0}, {0x43, 0, 255, 0, 4},   {0x44, 0, 0, 255, 0},     {0x46, 0, 255, 255, 0},
        {0x48, 255, 0, 0, 0},     {0x4A, 255, 255, 0, 0}, {0x4C, 255, 0, 255, 0},   {0x4E, 200, 200, 200, 2},
        {0x4F, 200, 200, 200, 6}, {0x52, 200, 200, 200, 0}, {0x53, 200, 200, 200, 4},
    };
    for (const Case& c : cases) {
        Fixture f(640, 480, 0);
        f.feed.Control(0, 0x14, 0x29); // paint-on
        f.feed.Control(0, 0x11, c.pac);
        f.feed.Text(0, "X");
        ASSERT_NE(nullptr, f.delegate.Last()) << std::hex << int(c.pac);
        RObject<CSubtitleGraphicsRegion> region = f.delegate.Last()->GetRegion(0);
        ASSERT_NE(nullptr, region);
        RObject<CSubtitleGraphicsString> string = region->GetString(0);
        uint8_t r, g, b, a;
        string->GetForegroundColor(r, g, b, a);
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, 255, c.style}), (std::vector<int>{r, g, b, a, string->GetFontStyle()}))
            << std::hex << int(c.pac);
    }
}

TEST(CaptionGraphics, DecodeChannelChoosesWhatIsShown) {
    // CC4 is field 2's second channel.
    auto popOnCC4 = [](Fixture& f) {
        f.feed.Control(1, 0x1D, 0x20);
        f.feed.Control(1, 0x19, 0x40);
        f.feed.Text(1, "FOUR");
        f.feed.Control(1, 0x1D, 0x2F);
    };
    Fixture cc4(640, 480, 3);
    popOnCC4(cc4);
    ASSERT_NE(nullptr, cc4.delegate.Last());
    EXPECT_EQ("FOUR", TextOf(cc4.delegate.Last()->GetText()));

    Fixture cc1(640, 480, 0);
    popOnCC4(cc1);
    EXPECT_TRUE(cc1.delegate.canvases.empty());

    Fixture none(640, 480, -1);
    popOnCC4(none);
    none.renderer->SetDisplayXDS(true);
    EXPECT_TRUE(none.delegate.canvases.empty());
}

// Define window n: visibility, anchor vertical/horizontal, anchor point, rows and columns.
std::vector<uint8_t> Define(int id, bool visible, int rows, int columns, int vertical, int horizontal, int anchorPoint,
                            int priority) {
    return {static_cast<uint8_t>(0x98 + id),
            static_cast<uint8_t>((visible ? 0x20 : 0) | priority),
            static_cast<uint8_t>(vertical),
            static_cast<uint8_t>(horizontal),
            static_cast<uint8_t>((anchorPoint << 4) | (rows - 1)),
            static_cast<uint8_t>(columns - 1),
            0x00};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Chars(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(CaptionGraphics, ServiceWindowsArePlacedByTheirAnchorAndPriority) {
    Fixture f(640, 480, 10);
    RObject<CC708Service> service = f.decoder->Get708Service(0);
    auto send = [&](const std::vector<uint8_t>& block) {
        service->Decode(f.feed.frame++, block.data(), 0, static_cast<int>(block.size()));
    };
    // Window 0: priority 1, bottom centre at (80, 74) of 160 x 75, two rows of 16.
    // A pen colour change (red foreground, opaque) splits its row into two strings.
    send(Define(0, true, 2, 16, 74, 80, 7, 1) + Chars("AB") + std::vector<uint8_t>{0x91, 0x30, 0x00, 0x00} + Chars("CD"));
    // Window 1: priority 0, top-left at the origin.
    send(Define(1, true, 1, 8, 0, 0, 0, 0) + Chars("Z"));
    CCaptionGraphicsCanvas* canvas = f.delegate.Last();
    ASSERT_NE(nullptr, canvas);
    ASSERT_EQ(2, canvas->GetRegionCount());
    EXPECT_EQ("Z\n\nABCD\n", TextOf(canvas->GetText()));

    RObject<CSubtitleGraphicsRegion> first = canvas->GetRegion(0);
    double x, y, w, h;
    first->GetForegroundRectangle(x, y, w, h);
    EXPECT_DOUBLE_EQ(64, x);
    EXPECT_DOUBLE_EQ(48, y);
    EXPECT_DOUBLE_EQ(8 * 16, w);
    EXPECT_DOUBLE_EQ(25.6, h);

    RObject<CSubtitleGraphicsRegion> second = canvas->GetRegion(1);
    second->GetBackgroundRectangle(x, y, w, h);
    EXPECT_DOUBLE_EQ(16 * 16, w);
    EXPECT_DOUBLE_EQ(2 * 25.6, h);
    EXPECT_DOUBLE_EQ(64 + 256 - w / 2, x); // bottom centre at the middle of the area
    EXPECT_DOUBLE_EQ(48 + 384 * 74 / 75.0 - h, y);
    ASSERT_EQ(3, second->GetStringCount());
    RObject<CSubtitleGraphicsString> red = second->GetString(1);
    uint8_t r, g, b, a;
    red->GetForegroundColor(r, g, b, a);
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), (std::vector<int>{r, g, b, a}));
    EXPECT_EQ("CD", TextOf(red->GetString()));
    EXPECT_NEAR(25.6 * 0.088, red->GetFontKerning(), 1e-9);

    // Drawn: red ink inside the second window, none outside both windows.
    Picture p = Draw(canvas);
    EXPECT_GT(p.CountColor(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h), 255, 0, 0), 20);
    EXPECT_EQ(0, p.CountInk(0, 0, 640, 47));
}

TEST(CaptionGraphics, SettingsRedrawOnlyWhenTheyChange) {
    class Counting : public CCaptionRenderer {
    public:
        void RenderCaption(int64_t, int event) override { events.push_back(event); }
        std::vector<int> events;
    };
    RObject<Counting> renderer = new Counting();
    renderer->SetDecodeChannel(10);
    renderer->SetDecodeChannel(10);
    renderer->SetDisplayXDS(true);
    renderer->SetDisplayXDS(true);
    renderer->SetDisplayOSD(true);
    renderer->SetDisplayAFD(true);
    renderer->SetActiveFormat(0x8);
    renderer->SetActiveFormat(0x8);
    EXPECT_EQ(std::vector<int>(5, CCaptionDecoder::EventRefresh), renderer->events);
    renderer->events.clear();
    // Only the decode channel and every-channel notifications come through.
    renderer->Render(0, 1, CCaptionDecoder::EventShown);
    renderer->Render(10, 2, CCaptionDecoder::EventShown);
    renderer->Render(-1, 3, CCaptionDecoder::EventChanged);
    EXPECT_EQ((std::vector<int>{CCaptionDecoder::EventShown, CCaptionDecoder::EventChanged}), renderer->events);

    struct Name {
        int type;
        const char* name;
        const char* expected;
    };
    for (const Name& n : {Name{1, "", "Line21"}, Name{2, "", "DVD Style"}, Name{4, "", "SCTE-20"}, Name{8, "", "Userdata"},
                          Name{16, "", "Track"}, Name{3, "", "N/A"}, Name{4, "Broadcast", "Broadcast"}}) {
        renderer->SetCaptionType(n.type, n.name);
        EXPECT_STREQ(n.expected, renderer->GetCaptionType());
    }
    renderer->events.clear();
    renderer->SetCaptionType(4, "Broadcast");
    EXPECT_TRUE(renderer->events.empty());
    renderer->Reset(); // no decoder: nothing
    EXPECT_TRUE(renderer->events.empty());
}

} // namespace
} // namespace Orvelle::Kiv
