// TTML documents become scenes of their regions and styled strings, and the
// TTML converter hands out one drawn sample per presentation interval.
#include "SubtitleGraphicsTestScene.h"

#include "CByteArray.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "Media/CBufferDataReference.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CLockedDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/SubtitleGraphicsDataReference.h"
#include "Media/Ttml/TtmlBitmapConverter.h"
#include "Media/Ttml/TtmlDocument.h"
#include "Media/Ttml/TtmlGraphics.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Orvelle::Kiv {
namespace {

using namespace SubtitleGraphicsTest;

std::string Tt(const std::string& head, const std::string& body, const std::string& attributes = "") {
    return "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" "
           "xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" " + attributes + "><head>" + head + "</head><body>" + body +
           "</body></tt>";
}

struct Scene {
    RObject<CTtmlDocument> document;
    RObject<CTtmlParameters> parameters;
    RObject<CTtmlGraphicsCanvas> canvas;
};

// The scene of the document's interval-th presentation interval.
Scene Build(const std::string& text, int interval = 0, int width = 640, int height = 480) {
    Scene scene;
    RObject<CByteArray> bytes = new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    RObject<CXmlDocument> xml = CXmlDocument::CreateWithBytes(bytes);
    EXPECT_NE(nullptr, xml);
    CTtmlDocument* made = nullptr;
    EXPECT_EQ(0, CTtmlDocument::Create(xml, made));
    scene.document = made;
    CTtmlParameters* parameters = nullptr;
    EXPECT_EQ(0, scene.document->GetParameters(parameters));
    scene.parameters = parameters;
    scene.parameters->SetWidth(width);
    scene.parameters->SetHeight(height);
    TtmlTimeExpression earliest;
    EXPECT_EQ(0, scene.document->GetTiming(earliest));
    int64_t from = 0, to = 0, at = 0;
    for (int i = 0; i <= interval; ++i) {
        EXPECT_TRUE(scene.document->GetPresentationInterval(nullptr, at, from, to));
        at = to;
    }
    scene.canvas = new CTtmlGraphicsCanvas(scene.document, scene.parameters);
    EXPECT_EQ(0, scene.canvas->AddRegions(from, to));
    return scene;
}

std::string TextOf(CString* text) {
    RObject<CString> held = text;
    return held != nullptr ? held->GetChars() : "<null>";
}

TEST(TtmlGraphics, TextLandsInItsRegion) {
    // No region in the layout: the anonymous region takes what names none.
    Scene anonymous = Build(Tt("<layout/>", "<div><p begin=\"0s\" end=\"2s\">Hello<br/>World</p>"
                                            "<p begin=\"0s\" end=\"2s\" region=\"r1\">Hidden</p></div>"),
                            0);
    ASSERT_EQ(1, anonymous.canvas->GetRegionCount());
    RObject<CSubtitleGraphicsRegion> region = anonymous.canvas->GetRegion(0);
    ASSERT_EQ(4, region->GetStringCount());
    EXPECT_EQ("Hello\nWorld\n", TextOf(region->GetText()));

    // zIndex orders the regions; a span outside the interval is left out, its paragraph's break stays.
    Scene ordered = Build(Tt("<layout><region xml:id=\"a\" tts:zIndex=\"2\"/><region xml:id=\"b\"/>"
                             "<region xml:id=\"c\" tts:zIndex=\"1\"/></layout>",
                             "<div><p region=\"a\" begin=\"0s\" end=\"4s\">A</p><p region=\"b\" begin=\"0s\" end=\"4s\">B"
                             "<span begin=\"0s\" end=\"1s\">early</span></p><p region=\"c\" begin=\"0s\" end=\"4s\">C</p></div>"),
                          1);
    ASSERT_EQ(3, ordered.canvas->GetRegionCount());
    EXPECT_EQ("B\nC\nA\n", TextOf(ordered.canvas->GetText()));
}

TEST(TtmlGraphics, RegionGeometryAndAlignment) {
    Scene scene = Build(Tt("<layout><region xml:id=\"r\" tts:extent=\"50% 20%\" tts:origin=\"10% 70%\" tts:padding=\"1c\" "
                           "tts:backgroundColor=\"black\" tts:showBackground=\"whenActive\" tts:writingMode=\"tb\"/>"
                           "<region xml:id=\"e\" tts:backgroundColor=\"black\" tts:showBackground=\"whenActive\"/></layout>",
                           "<div><p region=\"r\" begin=\"0s\" end=\"2s\">Text</p></div>"),
                        0);
    ASSERT_EQ(2, scene.canvas->GetRegionCount());
    RObject<CSubtitleGraphicsRegion> region = scene.canvas->GetRegion(0);
    double x, y, w, h;
    region->GetBackgroundRectangle(x, y, w, h);
    EXPECT_EQ((std::vector<double>{64, 336, 360, 160}), (std::vector<double>{x, y, w, h}));
    region->GetForegroundRectangle(x, y, w, h);
    EXPECT_EQ((std::vector<double>{84, 368, 320, 96}), (std::vector<double>{x, y, w, h}));
    EXPECT_EQ(1, region->GetTextAlignment());
    EXPECT_EQ(1, region->GetTextProgression());
    uint8_t r, g, b, a;
    region->GetBackgroundColor(r, g, b, a);
    EXPECT_EQ(255, a);
    RObject<CSubtitleGraphicsRegion> empty = scene.canvas->GetRegion(1);
    empty->GetBackgroundColor(r, g, b, a);
    EXPECT_EQ(0, a); // shown only when active
}

TEST(TtmlGraphics, StringStyles) {
    struct Case {
        const char* attributes;
        const char* family;
        int style;
        std::vector<int> color;
        int alignment;
        int direction;
    };
    const Case cases[] = {
        {"", "LucidaConsole", 0, {255, 255, 255, 255}, 0, 0},
        {"tts:fontFamily=\"monospaceSerif\"", "CourierNewPSMT", 0, {255, 255, 255, 255}, 0, 0},
        {"tts:fontFamily=\"proportionalSansSerif, Arial\"", "ArialMT", 0, {255, 255, 255, 255}, 0, 0},
        {"tts:fontFamily=\"Arial\"", "Arial", 0, {255, 255, 255, 255}, 0, 0},
        {"tts:fontStyle=\"italic\" tts:fontWeight=\"bold\" tts:textDecoration=\"underline lineThrough\"", "LucidaConsole", 15,
         {255, 255, 255, 255}, 0, 0},
        {"tts:color=\"#FF0000\" tts:opacity=\"0.5\"", "LucidaConsole", 0, {255, 0, 0, 128}, 0, 0},
        {"tts:textAlign=\"end\" tts:direction=\"rtl\" tts:unicodeBidi=\"embed\"", "LucidaConsole", 0, {255, 255, 255, 255}, 0, 2},
        {"tts:textAlign=\"start\" tts:direction=\"rtl\" tts:unicodeBidi=\"bidiOverride\"", "LucidaConsole", 0,
         {255, 255, 255, 255}, 1, 4},
        {"tts:textAlign=\"center\"", "LucidaConsole", 0, {255, 255, 255, 255}, 2, 0},
    };
    for (const Case& c : cases) {
        Scene scene = Build(Tt("", std::string("<div><p begin=\"0s\" end=\"2s\" ") + c.attributes + ">X</p></div>"), 0);
        ASSERT_EQ(1, scene.canvas->GetRegionCount()) << c.attributes;
        RObject<CSubtitleGraphicsRegion> region = scene.canvas->GetRegion(0);
        ASSERT_EQ(2, region->GetStringCount()) << c.attributes;
        RObject<CSubtitleGraphicsString> string = region->GetString(0);
        EXPECT_EQ(c.family, TextOf(string->GetFontFamily())) << c.attributes;
        EXPECT_EQ(c.style, string->GetFontStyle()) << c.attributes;
        uint8_t r, g, b, a;
        string->GetForegroundColor(r, g, b, a);
        EXPECT_EQ(c.color, (std::vector<int>{r, g, b, a})) << c.attributes;
        EXPECT_EQ(c.alignment, string->GetTextAlignment()) << c.attributes;
        EXPECT_EQ(c.direction, string->GetTextDirection()) << c.attributes;
        EXPECT_DOUBLE_EQ(480.0 / 15, string->GetFontSize()); // one cell of the default 15 rows
    }
}

struct TtmlConverter {
    RObject<CTtmlBitmapConverter> converter{new CTtmlBitmapConverter()};
    int Setup() {
        RObject<CGraphicsContext> context = new CGraphicsContext_CoreVideo();
        converter->SetGraphicsContext(context);
        RObject<CSubtitleProperties> properties = new CSubtitleProperties();
        properties->SetFormat(FourCharCode("ttml"));
        int result = converter->SetInputProperties(properties);
        return result < 0 ? result : converter->Begin();
    }
    static RObject<CSubtitleSample> Sample(int64_t time, int duration, const std::string& text) {
        RObject<CSubtitleSample> sample = new CSubtitleSample(duration);
        sample->SetTime(time);
        if (!text.empty()) {
            RObject<CBufferDataReference> reference = new CBufferDataReference(
                RObject<CByteArray>(new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()))));
            sample->SetDataReference(reference);
        }
        return sample;
    }
    struct Out {
        int64_t time;
        int duration;
        bool data;
        std::string text;
        RObject<CSubtitleSample> sample;
    };
    // One call: what came out (null entry: nothing) and more.
    std::vector<Out> outs;
    int Step(CSubtitleSample* in, bool& more, bool& gotOne) {
        CSubtitleSample* out = nullptr;
        const int result = converter->Convert(in, out, more);
        gotOne = out != nullptr;
        if (out != nullptr) {
            CString* text = nullptr;
            out->GetProperty("text", text);
            RObject<CString> held = text;
            outs.push_back({out->GetTime(), out->GetDuration(), out->HasDataReference(), held ? held->GetChars() : "",
                            RObject<CSubtitleSample>(out)});
        }
        return result;
    }
};

TEST(TtmlBitmapConverter, CallsFollowTheReadersSamples) {
    TtmlConverter c;
    ASSERT_EQ(0, c.Setup());
    const std::string first = Tt("", "<div><p begin=\"30000t\" end=\"90000t\">One</p></div>", "ttp:tickRate=\"30000\"");
    const std::string second = Tt("", "<div><p begin=\"150000t\" end=\"180000t\">Two</p></div>", "ttp:tickRate=\"30000\"");
    struct Call {
        RObject<CSubtitleSample> in;
        bool out, more;
    };
    std::vector<Call> calls = {
        {TtmlConverter::Sample(0, 30000, ""), true, false},     {TtmlConverter::Sample(30000, 60000, first), false, true},
        {nullptr, true, true},                                   {nullptr, false, false},
        {TtmlConverter::Sample(90000, 60000, ""), true, false}, {TtmlConverter::Sample(150000, 30000, second), false, true},
        {nullptr, true, true},                                   {nullptr, false, false},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        bool more = false, got = false;
        ASSERT_EQ(0, c.Step(calls[i].in, more, got)) << "call " << i;
        EXPECT_EQ(calls[i].out, got) << "call " << i;
        EXPECT_EQ(calls[i].more, more) << "call " << i;
    }
    ASSERT_EQ(4u, c.outs.size());
    const std::vector<std::vector<int64_t>> spans = {{0, 30000}, {30000, 60000}, {90000, 60000}, {150000, 30000}};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(spans[i], (std::vector<int64_t>{c.outs[i].time, c.outs[i].duration}));
    EXPECT_EQ("One\n", c.outs[1].text);
    EXPECT_FALSE(c.outs[2].data);
    EXPECT_EQ("Two\n", c.outs[3].text);

    // Not XML: RESULT_NULL_POINTER; no head: the scene's RESULT_NULL_POINTER when drawn.
    bool more = false, got = false;
    EXPECT_EQ(RESULT_NULL_POINTER, c.Step(TtmlConverter::Sample(200000, 1000, "<tt"), more, got));
    EXPECT_EQ(0, c.Step(TtmlConverter::Sample(200000, 1000, "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body>"
                                                              "<p begin=\"0s\" end=\"99999s\">x</p></body></tt>"),
                        more, got));
    EXPECT_EQ(RESULT_NULL_POINTER, c.Step(nullptr, more, got));
}

// The scene a picture sample carries, or null.
RObject<CSubtitleGraphicsCanvas> SceneOf(CSubtitleSample* sample) {
    RObject<CMediaSampleDataReference> data = sample->GetDataReference();
    auto* scene = dynamic_cast<CSubtitleGraphicsDataReference*>(data.ObjectPointer());
    return scene != nullptr ? RObject<CSubtitleGraphicsCanvas>(scene->GetCanvas()) : RObject<CSubtitleGraphicsCanvas>();
}

TEST(TtmlBitmapConverter, PicturesChangeWhereTheShownTextChanges) {
    TtmlConverter c;
    c.converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, 1920);
    c.converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, 1080);
    ASSERT_EQ(0, c.Setup());
    RObject<CBitmapSubtitleProperties> bitmap =
        c.converter->GetOutputProperties()->GetExtension<CBitmapSubtitleProperties>();
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ((std::vector<int>{1920, 1080}), (std::vector<int>{bitmap->GetWidth(), bitmap->GetHeight()}));

    // A paragraph inside another's span: three pictures, the middle one shows both.
    const std::string nested = Tt("", "<div><p begin=\"1s\" end=\"4s\" tts:fontSize=\"1c\">Long</p>"
                                      "<p begin=\"2s\" end=\"3s\">Short</p></div>");
    bool more = false, got = false;
    ASSERT_EQ(0, c.Step(TtmlConverter::Sample(1000, 3000, nested), more, got));
    EXPECT_FALSE(got);
    EXPECT_TRUE(more);
    while (more) ASSERT_EQ(0, c.Step(nullptr, more, got));
    ASSERT_EQ(3u, c.outs.size());
    const std::vector<std::vector<int64_t>> spans = {{1000, 1000}, {2000, 1000}, {3000, 1000}};
    const char* texts[] = {"Long\n", "Long\nShort\n", "Long\n"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(spans[i], (std::vector<int64_t>{c.outs[i].time, c.outs[i].duration})) << i;
        EXPECT_EQ(texts[i], c.outs[i].text) << i;
        EXPECT_TRUE(c.outs[i].data) << i;
    }
    // Cells divide the output picture, not the document's own extent: one of 15 rows of 1080.
    RObject<CSubtitleGraphicsCanvas> scene = SceneOf(c.outs[0].sample);
    ASSERT_NE(nullptr, scene);
    int w = 0, h = 0;
    scene->GetDimensions(w, h);
    EXPECT_EQ((std::vector<int>{1920, 1080}), (std::vector<int>{w, h}));
    ASSERT_EQ(1, scene->GetRegionCount());
    RObject<CSubtitleGraphicsRegion> region = scene->GetRegion(0);
    ASSERT_GE(region->GetStringCount(), 1);
    RObject<CSubtitleGraphicsString> string = region->GetString(0);
    EXPECT_DOUBLE_EQ(72.0, string->GetFontSize());

    // Timed paragraphs without text: no picture, and nothing held after the next call.
    c.outs.clear();
    const std::string silent = Tt("", "<div><p begin=\"5s\" end=\"6s\"></p></div>");
    ASSERT_EQ(0, c.Step(TtmlConverter::Sample(5000, 1000, silent), more, got));
    EXPECT_TRUE(more);
    ASSERT_EQ(0, c.Step(nullptr, more, got));
    EXPECT_FALSE(got);
    EXPECT_FALSE(more);
    EXPECT_TRUE(c.outs.empty());
}

TEST(TtmlBitmapConverter, ANewDocumentWaitsForThePicturesOfTheOneBefore) {
    TtmlConverter c;
    ASSERT_EQ(0, c.Setup());
    const std::string first = Tt("", "<div><p begin=\"0s\" end=\"1s\">A</p><p begin=\"1s\" end=\"2s\">B</p>"
                                     "<p begin=\"2s\" end=\"3s\">C</p></div>");
    const std::string second = Tt("", "<div><p begin=\"4s\" end=\"5s\">D</p></div>");
    bool more = false, got = false;
    ASSERT_EQ(0, c.Step(TtmlConverter::Sample(0, 3000, first), more, got));
    ASSERT_TRUE(more);
    ASSERT_EQ(0, c.Step(nullptr, more, got)); // A
    ASSERT_TRUE(got);
    // Fed early: B and C are queued first, the first of them comes out now.
    ASSERT_EQ(0, c.Step(TtmlConverter::Sample(4000, 1000, second), more, got));
    EXPECT_TRUE(got);
    EXPECT_TRUE(more);
    while (more) ASSERT_EQ(0, c.Step(nullptr, more, got));
    std::vector<std::string> texts;
    std::vector<int64_t> times;
    for (const auto& out : c.outs) {
        texts.push_back(out.text);
        times.push_back(out.time);
    }
    EXPECT_EQ((std::vector<std::string>{"A\n", "B\n", "C\n", "D\n"}), texts);
    EXPECT_EQ((std::vector<int64_t>{0, 1000, 2000, 4000}), times);
}

// What ffmpeg writes from an SRT file: its default region sits at the bottom with centred text.
TEST(TtmlBitmapConverter, DrawsWhatFfmpegWrites) {
    char folder[] = "/tmp/ttml_peer_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string srt = std::string(folder) + "/in.srt", ttml = std::string(folder) + "/out.ttml";
    {
        std::ofstream out(srt);
        out << "1\n00:00:01,000 --> 00:00:02,500\nHello <i>there</i>\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond\n\n";
    }
    ASSERT_EQ(0, std::system(("ffmpeg -hide_banner -loglevel error -y -i '" + srt + "' -c:s ttml -f ttml '" + ttml + "'").c_str()));
    std::ifstream in(ttml);
    std::stringstream text;
    text << in.rdbuf();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());

    TtmlConverter c;
    ASSERT_EQ(0, c.Setup());
    bool more = false, got = false;
    ASSERT_EQ(0, c.Step(TtmlConverter::Sample(0, 10 * 30000, text.str()), more, got));
    while (more) ASSERT_EQ(0, c.Step(nullptr, more, got));
    std::vector<TtmlConverter::Out> pictures;
    for (const auto& out : c.outs)
        if (out.data) pictures.push_back(out);
    ASSERT_EQ(2u, pictures.size());
    EXPECT_EQ("Hello there", pictures[0].text);
    EXPECT_EQ("Second", pictures[1].text);
    RObject<CMediaSampleDataReference> data = pictures[0].sample->GetDataReference();
    RObject<CLockedDataReference> locked = new CLockedDataReference(data);
    ASSERT_NE(nullptr, locked->GetData());
    Picture p = Picture::Copy(locked->GetData(), locked->GetStride(), 640, 480);
    int l, t, r, b;
    ASSERT_TRUE(p.InkBounds(l, t, r, b));
    // Region: origin 3% 0%, extent 97% 97% (19.2 to 640, 0 to 465.6), text after (bottom), centred.
    EXPECT_GT(t, 380);
    EXPECT_LE(b, 466);
    EXPECT_NEAR((l + r) / 2.0, 19.2 + 620.8 / 2, 20);
    EXPECT_TRUE(p.HasColor(255, 255, 255));
}

} // namespace
} // namespace Orvelle::Kiv
