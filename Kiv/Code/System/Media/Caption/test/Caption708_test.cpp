#include "CaptionTestSupport.h"
#include "Media/Caption/C708Caption.h"
#include "Media/Caption/CaptionDecoder.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using namespace CaptionTest;

namespace {

// Define window n: visibility, anchor vertical/horizontal, anchor point, rows and columns.
std::vector<uint8_t> Define(int id, bool visible, int rows, int columns, int vertical = 0, int horizontal = 0,
                            int anchorPoint = 0, bool relative = false, int priority = 0) {
    return {static_cast<uint8_t>(0x98 + id),
            static_cast<uint8_t>((visible ? 0x20 : 0) | priority),
            static_cast<uint8_t>((relative ? 0x80 : 0) | vertical),
            static_cast<uint8_t>(horizontal),
            static_cast<uint8_t>((anchorPoint << 4) | (rows - 1)),
            static_cast<uint8_t>(columns - 1),
            0x00};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> Chars(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

struct ServiceFixture {
    RObject<CCaptionDecoder> decoder{new CCaptionDecoder()};
    RObject<RecordingRenderer> renderer{new RecordingRenderer(10)};
    RObject<CC708Service> service{decoder->Get708Service(0)};
    int64_t frame = 1;

    ServiceFixture() { decoder->ConnectRenderer(renderer); }
    void Send(const std::vector<uint8_t>& block) {
        service->Decode(frame++, block.data(), 0, static_cast<int>(block.size()));
    }
    RObject<CC708Window> Window(int id) { return service->GetWindow(id); }
    std::string All() { return Text(service->GetAllText()); }
    std::vector<int> Events() {
        std::vector<int> out;
        for (const Event& e : renderer->Changes())
            out.push_back(e.event);
        return out;
    }
};

} // namespace

TEST(Caption708, DefinedVisibleWindowShowsItsText) {
    ServiceFixture f;
    f.Send(Define(0, true, 3, 20, 10, 80, 4) + Chars("HI"));
    RObject<CC708Window> window = f.Window(0);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(3, window->GetRowCount());
    EXPECT_EQ(20, window->GetColumnCount());
    EXPECT_EQ(4, window->GetAnchorPoint());
    EXPECT_EQ("HI\n\n", Text(window->GetAllText())) << "rows up to the row count, each after a line feed";
    EXPECT_EQ((std::vector<int>{CCaptionDecoder::EventShown, CCaptionDecoder::EventChanged,
                                CCaptionDecoder::EventChanged, CCaptionDecoder::EventChanged}),
              f.Events());
    EXPECT_DOUBLE_EQ(0.5, window->GetHorizontalPosition(false));
    EXPECT_DOUBLE_EQ(80.0 / 210.0, window->GetHorizontalPosition(true));
    EXPECT_DOUBLE_EQ(10.0 / 75.0, window->GetVerticalPosition());
    EXPECT_EQ(0, window->GetStartColumn(0));
    EXPECT_EQ(2, window->GetEndColumn(0));
    EXPECT_EQ("I", Text(window->GetSegment(0, 1, 5)));

    // Defining it again with the same values changes nothing; a relative position is a fraction of 100.
    f.renderer->events.clear();
    f.Send(Define(0, true, 3, 20, 10, 80, 4));
    EXPECT_TRUE(f.Events().empty());
    f.Send(Define(0, true, 3, 20, 50, 25, 4, true));
    EXPECT_DOUBLE_EQ(0.25, window->GetHorizontalPosition(true));
    EXPECT_DOUBLE_EQ(0.5, window->GetVerticalPosition());
    EXPECT_EQ(std::vector<int>{CCaptionDecoder::EventChanged}, f.Events());
}

TEST(Caption708, DisplayHideAndToggleFollowTheBitMap) {
    ServiceFixture f;
    f.Send(Define(0, false, 1, 10) + Chars("A") + Define(1, false, 1, 10) + Chars("B"));
    EXPECT_EQ("", f.All());
    f.Send({0x89, 0x03});
    EXPECT_TRUE(f.Window(0)->IsVisible());
    EXPECT_TRUE(f.Window(1)->IsVisible());
    EXPECT_EQ("A\nB", f.All());
    f.Send({0x8B, 0x01});
    EXPECT_FALSE(f.Window(0)->IsVisible());
    EXPECT_EQ("B", f.All());
    f.Send({0x8A, 0x02});
    EXPECT_EQ("", f.All());
    f.Send({0x8B, 0x03});
    EXPECT_EQ("A\nB", f.All());
    f.Send({0x88, 0x01}); // clear window 0
    EXPECT_EQ("B", f.All());
    f.Send({0x8C, 0x02}); // delete window 1
    EXPECT_FALSE(f.Window(1)->IsVisible());
    EXPECT_EQ(0, f.Window(1)->GetRowCount());
}

TEST(Caption708, PenLocationIsKeptInsideTheGrid) {
    ServiceFixture f;
    f.Send(Define(0, true, 15, 42) + std::vector<uint8_t>{0x92, 0x0F, 0x3F} + Chars("Z"));
    RObject<CC708Window> window = f.Window(0);
    EXPECT_EQ(14, window->GetCursorRow());
    EXPECT_EQ(41, window->GetCursorColumn()) << "the last column is overwritten, not passed";
    EXPECT_EQ(41, window->GetStartColumn(14));
    f.Send(Chars("Y"));
    EXPECT_EQ("Y", Text(window->GetSegment(14, 0, 42)));
    f.Send({0x08}); // backspace
    EXPECT_EQ(40, window->GetCursorColumn());
    EXPECT_EQ("Y", Text(window->GetSegment(14, 0, 42)));
}

TEST(Caption708, CharacterSets) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{'a', 0x7F}, "a\u266A"},
        {{0xE9, 0xA0}, "\u00E9\u00A0"},
        {{0x10, 0x25}, ""},
        {{0x10, 0xA0}, "[CC]"},
        {{0x10, 0x31, 0x10, 0x7D, 0x10, 0x21}, "\u2018\u2500 "},
        {{0x10, 0x40}, ""},
        {{0x18, 0x26, 0x6A}, "\u266A"},
        {{0x10, 0x08, 0x00, 'x'}, "x"},             // a three-byte extended code is passed over
        {{0x10, 0x88, 0, 0, 0, 0, 0, 'y'}, "y"},    // so is a seven-byte one
        {{0x11, 0x00, 0x1A, 0x00, 0x00, 'z'}, "z"}, // C0 codes with parameters
    };
    for (const Case& c : cases) {
        ServiceFixture f;
        f.Send(Define(0, true, 1, 32) + c.bytes);
        EXPECT_EQ(c.text, f.All()) << c.bytes.size() << " bytes";
    }
}

TEST(Caption708, CarriageReturnScrollsOnlyAfterPenLocation) {
    ServiceFixture f;
    f.Send(Define(0, true, 2, 32) + Chars("ONE") + std::vector<uint8_t>{0x0D} + Chars("TWO"));
    RObject<CC708Window> window = f.Window(0);
    EXPECT_EQ("ONE\nTWO", f.All());
    f.Send({0x0D});
    EXPECT_EQ(1, window->GetCursorRow()) << "stays on the last row";
    EXPECT_EQ(0, window->GetCursorColumn());
    EXPECT_EQ("ONE\nTWO", f.All()) << "no scroll without a pen location first";

    f.renderer->events.clear();
    f.Send({0x92, 0x01, 0x00, 0x0D});
    EXPECT_EQ("TWO\n", f.All());
    EXPECT_EQ(1, window->GetCursorRow());
    EXPECT_EQ((std::vector<int>{CCaptionDecoder::EventAboutToScroll, CCaptionDecoder::EventChanged}),
              f.Events());
}

TEST(Caption708, PenAttributesAndColoursGoWithTheCells) {
    ServiceFixture f;
    // Large, superscript, tag 3; font 4, edge 2, underline, italics. Colours: flashing red on translucent
    // blue.
    f.Send(Define(0, true, 1, 32) + Chars("a") +
           std::vector<uint8_t>{0x90, 0x3A, 0xD4, 0x91, 0x70, 0x83, 0x2A} + Chars("b"));
    RObject<CC708Window> window = f.Window(0);
    const CC708Pen plain = window->GetPen(0, 0);
    const CC708Pen styled = window->GetPen(0, 1);
    EXPECT_TRUE(plain == CC708Pen());
    EXPECT_EQ(2, styled.GetFontSize());
    EXPECT_EQ(2, styled.GetBaselineOffset());
    EXPECT_EQ(3, styled.textTag);
    EXPECT_EQ(CC708Pen::FontProportionalSansSerif, styled.GetFontFamily());
    EXPECT_EQ(2, styled.edgeType);
    EXPECT_TRUE(styled.GetUnderline());
    EXPECT_TRUE(styled.GetItalics());
    EXPECT_EQ((CC708Color{3, 0, 0, 1}), styled.GetForegroundColor());
    EXPECT_EQ((CC708Color{0, 0, 3, 2}), styled.GetBackgroundColor());
    EXPECT_EQ((CC708Color{2, 2, 2, 1}), styled.edge) << "the edge takes the foreground's opacity";

    uint8_t r, g, b, a;
    EXPECT_EQ(2, styled.GetBackgroundColor().GetColor(r, g, b, a));
    EXPECT_EQ((std::vector<int>{0, 0, 255, 127}), (std::vector<int>{r, g, b, a}));
    CC708Color{1, 2, 5, 3}.GetColor(r, g, b, a);
    EXPECT_EQ((std::vector<int>{150, 200, 0, 0}), (std::vector<int>{r, g, b, a}));
    EXPECT_EQ("FG: (3,0,0,1) BG: (0,3,0,2) PS: 2 FS: 4 TT: 3 O: 2 I: 1 U: 1 ET: 2", Text(styled.ToString()));

    // The window fill colour; deleting the window restores the default pen.
    f.renderer->events.clear();
    f.Send({0x97, 0x4C, 0, 0, 0});
    EXPECT_EQ((CC708Color{0, 3, 0, 1}), window->GetFillColor());
    EXPECT_EQ(std::vector<int>{CCaptionDecoder::EventChanged}, f.Events());
    f.Send({0x8C, 0x01});
    EXPECT_TRUE(window->GetCurrentPen() == CC708Pen());
}

TEST(Caption708, TruncatedAndReservedCommandsEndTheBlock) {
    ServiceFixture f;
    CapturedLog log(2);
    f.Send(Define(0, true, 1, 32) + Chars("A") + std::vector<uint8_t>{0x93} + Chars("B"));
    EXPECT_EQ("A", f.All());
    EXPECT_EQ(1, log.Count("CC708Service::Decode() b=0x93\n"));
    f.Send(Chars("C") + std::vector<uint8_t>{0x91, 0x30});
    EXPECT_EQ("AC", f.All());
    EXPECT_EQ(1, log.Count("CC708Service::PosCheck() SN1 pos=4 len=3\n")) << log.Text();
    f.Send({0x10});
    EXPECT_EQ(1, log.Count("CC708Service::PosCheck() SN1 pos=1 len=1\n"));
    EXPECT_EQ("AC", f.All());
}

TEST(Caption708, ResetHidesEveryWindowAndForgetsTheCurrentOne) {
    ServiceFixture f;
    f.Send(Define(2, true, 1, 32) + Chars("X"));
    EXPECT_EQ(2, f.service->GetCurrentWindowId());
    f.renderer->events.clear();
    f.Send({0x8F, 'Y'});
    EXPECT_EQ(-1, f.service->GetCurrentWindowId());
    EXPECT_EQ("", f.All());
    EXPECT_FALSE(f.Window(2)->IsVisible());
    EXPECT_EQ((std::vector<int>{CCaptionDecoder::EventAboutToBeRemoved, CCaptionDecoder::EventErased}),
              f.Events());
    EXPECT_EQ(nullptr, RObject<CC708Window>(f.service->GetWindow(8)).ObjectPointer());
}

TEST(Caption708, EndOfTextRedrawsAVisibleWindow) {
    ServiceFixture f;
    f.Send({0x03});
    EXPECT_TRUE(f.Events().empty()) << "no window yet";
    f.Send(Define(0, true, 1, 32));
    f.renderer->events.clear();
    f.Send({0x03});
    EXPECT_EQ(std::vector<int>{CCaptionDecoder::EventChanged}, f.Events());
}

TEST(Caption708, UnusedWindowReadsAsEmpty) {
    ServiceFixture f;
    RObject<CC708Window> window = f.Window(5);
    window->RollUp(1);
    window->BS(1);
    window->Clear(1);
    EXPECT_EQ(42, window->GetStartColumn(0));
    EXPECT_EQ(0, window->GetEndColumn(0));
    EXPECT_EQ("", Text(window->GetSegment(0, 0, 42)));
    EXPECT_EQ("", Text(window->GetAllText()));
    EXPECT_TRUE(window->GetPen(3, 3) == CC708Pen());
    f.Send({0x8D, 0x05}); // a delay: not acted on
    f.Send({0x8C, 0x20});
    EXPECT_FALSE(window->IsVisible());
}
