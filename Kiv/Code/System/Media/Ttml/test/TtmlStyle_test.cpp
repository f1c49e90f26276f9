#include "TtmlTestSupport.h"

#include <gtest/gtest.h>

#include <array>

using namespace Orvelle::Kiv;
using namespace TtmlTest;

namespace {

using Rgba = std::array<int, 4>;

Rgba Color(const char* text, Rgba start = {1, 2, 3, 4}) {
    unsigned char r = start[0], g = start[1], b = start[2], a = start[3];
    RObject<CString> value = text != nullptr ? new CString(text) : nullptr;
    CTtmlDocument::ParseColor(nullptr, value, r, g, b, a);
    return {r, g, b, a};
}

TEST(TtmlStyle, Colors) {
    const std::pair<const char*, Rgba> cases[] = {
        {"#FF000080", {255, 0, 0, 128}},
        {"#00FF00", {0, 255, 0, 4}}, // alpha left as it was
        {"#0000ff", {0, 0, 255, 4}},
        {"rgb(255,0,0)", {255, 0, 0, 4}},
        {"rgba(0,128,255,64)", {0, 128, 255, 64}},
        {"rgb(300,0,0)", {44, 0, 0, 4}},
        {"fuchsia", {255, 0, 255, 255}},
        {"transparent", {0, 0, 0, 0}},
        {"silver", {192, 192, 192, 255}},
        {"Red", {1, 2, 3, 4}}, // names are case-sensitive
        {"", {1, 2, 3, 4}},
        {nullptr, {1, 2, 3, 4}},
        {"rgb", {1, 2, 3, 4}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text != nullptr ? text : "(null)");
        EXPECT_EQ(Color(text), expected);
    }
}

RObject<CTtmlParameters> Canvas640() {
    RObject<CTtmlParameters> parameters = new CTtmlParameters();
    EXPECT_EQ(parameters->SetWidth(640), RESULT_OK);
    EXPECT_EQ(parameters->SetHeight(480), RESULT_OK);
    return parameters;
}

struct PairCase {
    const char* text;
    double first, second;
};

TEST(TtmlStyle, ExtentOriginAndFontSizeOnTheCanvas) {
    RObject<CTtmlParameters> canvas = Canvas640();
    const PairCase extents[] = {
        {"50% 10%", 320, 48}, {"2c 1c", 40, 32},   {"100px 50px", 100, 50}, {"auto", 640, 480},
        {"", 640, 480},       {" 10px", 640, 480}, {"20px", 640, 480},
    };
    for (const PairCase& c : extents) {
        SCOPED_TRACE(c.text);
        RObject<CString> text = new CString(c.text);
        double w = -1, h = -1;
        CTtmlDocument::ParseExtent(canvas, text, w, h);
        EXPECT_DOUBLE_EQ(w, c.first);
        EXPECT_DOUBLE_EQ(h, c.second);
    }
    const PairCase origins[] = {{"10% 80%", 64, 384}, {"1c 2c", 20, 64}, {"5px 6px", 5, 6}, {"auto", 0, 0}};
    for (const PairCase& c : origins) {
        SCOPED_TRACE(c.text);
        RObject<CString> text = new CString(c.text);
        double x = -1, y = -1;
        CTtmlDocument::ParseOrigin(canvas, text, x, y);
        EXPECT_DOUBLE_EQ(x, c.first);
        EXPECT_DOUBLE_EQ(y, c.second);
    }
    const PairCase fonts[] = {
        {"1c", 20, 32}, {"150%", 30, 48}, {"24px", 24, 24}, {"", 20, 32}, {"10px 30px", 10, 30},
    };
    for (const PairCase& c : fonts) {
        SCOPED_TRACE(c.text);
        RObject<CString> text = new CString(c.text);
        double horizontal = -1, vertical = -1;
        CTtmlDocument::ParseFontSize(canvas, text, horizontal, vertical);
        EXPECT_DOUBLE_EQ(horizontal, c.first);
        EXPECT_DOUBLE_EQ(vertical, c.second);
    }
}

TEST(TtmlStyle, LineHeightOpacityPaddingAndOutline) {
    RObject<CTtmlParameters> canvas = Canvas640();
    const PairCase lineHeights[] = {{"120%", 32, 1.2}, {"48px", 32, 1.5},  {"normal", 32, 0},
                                    {"1c", 16, 2},     {"1.25", 32, 1.25}, {"48px", 0, 0}};
    for (const PairCase& c : lineHeights) {
        SCOPED_TRACE(c.text);
        RObject<CString> text = new CString(c.text);
        double lineHeight = -1;
        CTtmlDocument::ParseLineHeight(canvas, text, c.first, lineHeight);
        EXPECT_DOUBLE_EQ(lineHeight, c.second);
    }
    const std::pair<const char*, double> opacities[] = {
        {"1.5", 1}, {"-0.2", 0}, {"0.25", 0.25}, {"", 1}, {"x", 0}};
    for (const auto& [text, expected] : opacities) {
        SCOPED_TRACE(text);
        RObject<CString> value = new CString(text);
        double opacity = -1;
        CTtmlDocument::ParseOpacity(canvas, value, opacity);
        EXPECT_DOUBLE_EQ(opacity, expected);
    }

    struct PaddingCase {
        const char* text;
        double width, height;
        double left, right, top, bottom;
    };
    const PaddingCase paddings[] = {
        {"10px 20px", 0, 0, 20, 20, 10, 10}, {"1px 2px 3px 4px", 0, 0, 4, 2, 1, 3},
        {"10%", 200, 100, 20, 20, 10, 10},   {"1px 2px 3px", 0, 0, 2, 2, 1, 3},
        {"1c 2c", 0, 0, 40, 40, 32, 32},     {"", 0, 0, 0, 0, 0, 0},
    };
    for (const PaddingCase& c : paddings) {
        SCOPED_TRACE(c.text);
        RObject<CString> value = new CString(c.text);
        double left = -1, right = -1, top = -1, bottom = -1;
        CTtmlDocument::ParsePadding(canvas, value, c.width, c.height, left, right, top, bottom);
        EXPECT_DOUBLE_EQ(left, c.left);
        EXPECT_DOUBLE_EQ(right, c.right);
        EXPECT_DOUBLE_EQ(top, c.top);
        EXPECT_DOUBLE_EQ(bottom, c.bottom);
    }

    struct OutlineCase {
        const char* text;
        double fontSize;
        double thickness;
        Rgba color;
    };
    const OutlineCase outlines[] = {
        {"black 10%", 40, 4, {0, 0, 0, 255}},
        {"black 2em", 40, 24, {0, 0, 0, 255}},
        {"none", 40, 0, {9, 9, 9, 9}},
        {"2px", 40, 0, {9, 9, 9, 9}},
        {"red 3px 5px", 40, 3, {255, 0, 0, 255}},
        {"#00ff00 1c", 40, 32, {0, 255, 0, 9}},
    };
    for (const OutlineCase& c : outlines) {
        SCOPED_TRACE(c.text);
        RObject<CString> value = new CString(c.text);
        unsigned char r = 9, g = 9, b = 9, a = 9;
        double thickness = -1;
        CTtmlDocument::ParseTextOutline(canvas, value, c.fontSize, r, g, b, a, thickness);
        EXPECT_DOUBLE_EQ(thickness, c.thickness);
        EXPECT_EQ((Rgba{r, g, b, a}), c.color);
    }
}

// A document whose p and span elements name styles and regions in several ways.
const char* kStyled =
    "<head><styling>"
    "<style xml:id=\"base\" tts:color=\"red\" tts:fontSize=\"2c\"/>"
    "<style xml:id=\"chained\" style=\"base\"/>"
    "<style xml:id=\"loopA\" style=\"loopB\"/>"
    "<style xml:id=\"loopB\" style=\"loopA\"/>"
    "<style xml:id=\"plain\" tts:fontStyle=\"italic\"/>"
    "</styling><layout>"
    "<region xml:id=\"r1\" tts:extent=\"50% 10%\"><style tts:origin=\"10% 80%\"/></region>"
    "<region xml:id=\"r2\" tts:origin=\"0px 0px\"/>"
    "</layout></head>"
    "<body tts:textAlign=\"center\" style=\"plain\"><div region=\"r1\">"
    "<p begin=\"0s\" end=\"1s\"><span style=\"chained\">a</span><span style=\"missing\">b</span>"
    "<span style=\"loopA\">c</span><span tts:color=\"blue\" style=\"base\">d</span></p>"
    "<p begin=\"1s\" end=\"2s\" region=\"r2\" style=\"chained\">e</p>"
    "</div></body>";

std::string Value(CTtmlNode* node, const char* name) {
    return Text(node->GetStyleValue(name));
}

TEST(TtmlStyle, ValuesComeInlineThenFromStylesThenFromTheRegion) {
    RObject<CTtmlDocument> document = BuildTimed("", kStyled);
    ASSERT_NE(document, nullptr);
    RObject<CTtmlElement> div = Child(document, {CTtmlElement::KindBody, CTtmlElement::KindDiv});
    RObject<CList<CTtmlElement>> paragraphs;
    ASSERT_EQ(div->GetElements(CTtmlElement::KindP, *&paragraphs), RESULT_OK);
    RObject<CTtmlElement> first = paragraphs->Get(0);
    RObject<CTtmlElement> second = paragraphs->Get(1);
    RObject<CList<CTtmlElement>> spans;
    ASSERT_EQ(first->GetElements(CTtmlElement::KindSpan, *&spans), RESULT_OK);
    RObject<CTtmlElement> chained = spans->Get(0);
    RObject<CTtmlElement> missing = spans->Get(1);
    RObject<CTtmlElement> loop = spans->Get(2);
    RObject<CTtmlElement> inlined = spans->Get(3);
    RObject<CList<CTtmlNode>> texts = chained->GetChildren();
    RObject<CTtmlNode> text = texts->Get(0);

    // A chain of styles; the text node asks its span.
    EXPECT_EQ(Value(chained, "color"), "red");
    EXPECT_EQ(Value(text, "color"), "red");
    EXPECT_EQ(Value(text, "fontSize"), "2c");
    // Inline attributes win, and every ancestor's inline value is inherited.
    EXPECT_EQ(Value(inlined, "color"), "blue");
    EXPECT_EQ(Value(text, "textAlign"), "center");
    // A missing style answers nothing, even where an ancestor's style would.
    EXPECT_EQ(Text(missing->GetReferentialStyleValue("fontStyle")), "(null)");
    EXPECT_EQ(Value(chained, "fontStyle"), "italic");
    // Styles that chain in a circle end the lookup.
    EXPECT_EQ(Text(loop->GetReferentialStyleValue("color")), "(null)");
    // The region of the nearest element that names one: its own value or a nested style's.
    EXPECT_EQ(Value(text, "extent"), "50% 10%");
    EXPECT_EQ(Value(text, "origin"), "10% 80%");
    EXPECT_EQ(Value(second, "origin"), "0px 0px");
    EXPECT_EQ(Value(second, "extent"), "(null)");
    EXPECT_EQ(Value(second, "color"), "red");
    EXPECT_EQ(Text(text->GetRegionIdentifier()), "r1");
    EXPECT_EQ(Text(second->GetRegionIdentifier()), "r2");
    RObject<CTtmlElement> body = Child(document, {CTtmlElement::KindBody});
    EXPECT_EQ(Text(body->GetRegionIdentifier()), "anonymous");
    EXPECT_EQ(Text(first->GetRegionStyleValue("extent")), "(null)");
}

TEST(TtmlStyle, StylingAttributesFollowTheirPrefix) {
    // The styling namespace bound to another prefix, and an attribute of that
    // local name in no namespace, which is not a style.
    RObject<CTtmlDocument> document =
        Build("<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:s=\"http://www.w3.org/ns/ttml#styling\">"
              "<body><div><p begin=\"0s\" end=\"1s\" s:color=\"lime\" color=\"red\">a</p></div></body></tt>");
    ASSERT_NE(document, nullptr);
    RObject<CTtmlElement> p =
        Child(document, {CTtmlElement::KindBody, CTtmlElement::KindDiv, CTtmlElement::KindP});
    EXPECT_EQ(Value(p, "color"), "lime");
}

} // namespace
