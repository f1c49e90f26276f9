// WebVTT cues become scenes placed by their cue and region settings, and the
// VTT converter hands out one drawn sample per presentation interval.
#include "SubtitleGraphicsTestScene.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CBufferDataReference.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CLockedDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/PropertyKeys.h"
#include "Media/Vtt/VttBitmapConverter.h"
#include "Media/Vtt/VttDocument.h"
#include "Media/Vtt/VttGraphics.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Orvelle::Kiv {
namespace {

using namespace SubtitleGraphicsTest;

RObject<CVttDocument> Document(const std::string& text) {
    RObject<CByteArray> bytes = new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    RObject<CMemoryStream> stream = new CMemoryStream(bytes);
    RObject<CVttDocument> document = new CVttDocument();
    document->Read(stream);
    return document;
}

// The scene of the first presentation interval.
RObject<CVttGraphicsCanvas> FirstScene(CVttDocument* document, int width = 640, int height = 480) {
    int64_t start = 0, end = 0;
    EXPECT_TRUE(document->GetPresentationInterval(0, start, end));
    RObject<CVttGraphicsCanvas> canvas = new CVttGraphicsCanvas(width, height, document);
    EXPECT_EQ(0, canvas->AddRegions(start, end));
    return canvas;
}

std::string TextOf(CString* text) {
    RObject<CString> held = text;
    return held != nullptr ? held->GetChars() : "<null>";
}

TEST(VttGraphics, CueSettingsPlaceTheTextBox) {
    struct Case {
        const char* settings;
        double x, y, w, h;
    };
    const Case cases[] = {
        {"", 0, 0, 640, 480},
        {"position:10% size:50% align:start", 64, 0, 320, 480},
        {"position:50% size:40% align:middle", 192, 0, 256, 480},
        {"position:10% size:40% align:end", 0, 0, 256, 480},
        {"line:90%,start", 0, 432, 640, 48},
        {"line:90%,end", 0, 0, 640, 432},
        {"line:25%,middle", 0, 0, 640, 240},
        {"line:75%,middle", 0, 240, 640, 240},
    };
    for (const Case& c : cases) {
        RObject<CVttDocument> document = Document(std::string("WEBVTT\n\n00:00.000 --> 00:02.000 ") + c.settings + "\nHello\n");
        RObject<CVttGraphicsCanvas> canvas = FirstScene(document);
        ASSERT_EQ(1, canvas->GetRegionCount()) << c.settings;
        RObject<CSubtitleGraphicsRegion> region = canvas->GetRegion(0);
        double x, y, w, h;
        region->GetForegroundRectangle(x, y, w, h);
        EXPECT_EQ((std::vector<double>{c.x, c.y, c.w, c.h}), (std::vector<double>{x, y, w, h})) << c.settings;
    }
}

TEST(VttGraphics, RegionDefinitionsGatherTheirCues) {
    RObject<CVttDocument> document = Document(
        "WEBVTT\nRegion: id=r width=40% lines=3 regionanchor=0%,100% viewportanchor=10%,90%\nRegion: width=50%\n\n"
        "00:00.000 --> 00:02.000 region:r\nOne\n\n00:00.000 --> 00:02.000 region:r\nTwo\n\n"
        "00:00.000 --> 00:02.000\nSingle\n\n00:00.000 --> 00:02.000 region:nowhere\nLost\n");
    RObject<CVttGraphicsCanvas> canvas = FirstScene(document);
    // The single cue first, then one region per definition (the second, without an id, empty).
    ASSERT_EQ(3, canvas->GetRegionCount());
    RObject<CSubtitleGraphicsRegion> single = canvas->GetRegion(0);
    EXPECT_EQ("Single", TextOf(single->GetText()));
    RObject<CSubtitleGraphicsRegion> region = canvas->GetRegion(1);
    EXPECT_EQ("OneTwo", TextOf(region->GetText()));
    double x, y, w, h;
    region->GetBackgroundRectangle(x, y, w, h);
    EXPECT_EQ((std::vector<double>{64, 360, 256, 72}), (std::vector<double>{x, y, w, h}));
    RObject<CSubtitleGraphicsRegion> empty = canvas->GetRegion(2);
    EXPECT_EQ(0, empty->GetStringCount());
    EXPECT_EQ("SingleOneTwo", TextOf(canvas->GetText()));
}

TEST(VttGraphics, TagsAndMarksStyleTheStrings) {
    RObject<CVttDocument> document = Document(
        "WEBVTT\n\n00:00.000 --> 00:02.000 align:end vertical:rl\n<b>bold</b><i>it</i>plain<i><b>both</b></i>"
        "<c.yellow>class</c>&rlm;word&amp;\n");
    RObject<CVttGraphicsCanvas> canvas = FirstScene(document);
    ASSERT_EQ(1, canvas->GetRegionCount());
    RObject<CSubtitleGraphicsRegion> region = canvas->GetRegion(0);
    EXPECT_EQ(1, region->GetTextProgression());
    struct Expected {
        const char* text;
        int style;
        int direction;
    };
    const Expected expected[] = {{"bold", 1, 0}, {"it", 2, 0},   {"plain", 0, 0},
                                 {"both", 3, 0}, {"class", 0, 0}, {"word", 0, 2}, {"&", 0, 2}};
    ASSERT_EQ(7, region->GetStringCount());
    for (int i = 0; i < 7; ++i) {
        RObject<CSubtitleGraphicsString> string = region->GetString(i);
        EXPECT_EQ(expected[i].text, TextOf(string->GetString()));
        EXPECT_EQ(expected[i].style, string->GetFontStyle()) << expected[i].text;
        EXPECT_EQ(expected[i].direction, string->GetTextDirection()) << expected[i].text;
        EXPECT_EQ(1, string->GetTextAlignment());
        EXPECT_NEAR(480 * 0.0533, string->GetFontSize(), 1e-9);
        EXPECT_EQ(1, string->GetLineBreak());
    }
}

struct VttConverter {
    RObject<CVttBitmapConverter> converter{new CVttBitmapConverter()};
    int Setup(bool withContext = true) {
        if (withContext) {
            RObject<CGraphicsContext> context = new CGraphicsContext_CoreVideo();
            converter->SetGraphicsContext(context);
        }
        RObject<CSubtitleProperties> properties = new CSubtitleProperties();
        properties->SetFormat(FourCharCode("vtt "));
        properties->SetTimeScale(1000);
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
    std::vector<Out> outs;
    int Step(CSubtitleSample* in, bool& more) {
        CSubtitleSample* out = nullptr;
        const int result = converter->Convert(in, out, more);
        if (out != nullptr) {
            CString* text = nullptr;
            out->GetProperty("text", text);
            RObject<CString> held = text;
            outs.push_back({out->GetTime(), out->GetDuration(), out->HasDataReference(), held ? held->GetChars() : "",
                            RObject<CSubtitleSample>(out)});
        }
        return result;
    }
    int Feed(CSubtitleSample* in) {
        bool more = false;
        int result = Step(in, more);
        while (more && result >= 0) result = Step(nullptr, more);
        return result;
    }
};

TEST(VttBitmapConverter, OnePicturePerPresentationInterval) {
    VttConverter c;
    ASSERT_EQ(0, c.Setup());
    // A gap, then a cue sample: the cue's picture trails by one call.
    bool more = true;
    ASSERT_EQ(0, c.Step(VttConverter::Sample(0, 1000, ""), more));
    EXPECT_FALSE(more);
    ASSERT_EQ(1u, c.outs.size());
    EXPECT_FALSE(c.outs[0].data);
    EXPECT_EQ(1000, c.outs[0].duration);
    ASSERT_EQ(0, c.Step(VttConverter::Sample(1000, 3000, "WEBVTT\n\n00:01.000 --> 00:04.000\nFirst <00:02.000>second\n\n"
                                                         "00:05.000 --> 00:07.000\nA\n\n00:06.000 --> 00:08.000\nB\n"),
                        more));
    EXPECT_EQ(1u, c.outs.size());
    EXPECT_TRUE(more);
    // Draining: one picture a call.
    while (more) {
        const size_t before = c.outs.size();
        ASSERT_EQ(0, c.Step(nullptr, more));
        EXPECT_LE(c.outs.size(), before + 1);
    }
    struct Expected {
        int64_t time;
        int duration;
        const char* text;
    };
    const Expected expected[] = {{1000, 1000, "First "}, {2000, 2000, "First second"}, {5000, 1000, "A"},
                                 {6000, 1000, "AB"},     {7000, 1000, "B"}};
    ASSERT_EQ(6u, c.outs.size());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i].time, c.outs[i + 1].time);
        EXPECT_EQ(expected[i].duration, c.outs[i + 1].duration);
        EXPECT_EQ(expected[i].text, c.outs[i + 1].text);
        EXPECT_TRUE(c.outs[i + 1].data);
    }

    // The picture of "AB": white text at the top of a 640 x 480 picture, centred.
    RObject<CMediaSampleDataReference> data = c.outs[4].sample->GetDataReference();
    RObject<CLockedDataReference> locked = new CLockedDataReference(data);
    ASSERT_NE(nullptr, locked->GetData());
    Picture p = Picture::Copy(locked->GetData(), locked->GetStride(), 640, 480);
    int l, t, r, b;
    ASSERT_TRUE(p.InkBounds(l, t, r, b));
    EXPECT_LT(t, 10);
    EXPECT_LT(b, 60);
    EXPECT_NEAR((l + r) / 2.0, 320, 12);
    EXPECT_TRUE(p.HasColor(255, 255, 255));
}

TEST(VttBitmapConverter, SizeAndBadInput) {
    VttConverter c;
    c.converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, 1920);
    c.converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, 1080);
    ASSERT_EQ(0, c.Setup());
    RObject<CBitmapSubtitleProperties> bitmap = c.converter->GetOutputProperties()->GetExtension<CBitmapSubtitleProperties>();
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(1920, bitmap->GetWidth());
    EXPECT_EQ(1080, bitmap->GetHeight());
    // Not WebVTT: the format error, and nothing drawn.
    EXPECT_EQ(RESULT_FORMAT_ERROR, c.Feed(VttConverter::Sample(0, 1000, "not a caption file\n")));
    // Huge settings and an empty cue: pictures all the same, no crash.
    ASSERT_EQ(0, c.Feed(VttConverter::Sample(0, 5000, "WEBVTT\n\n00:00.000 --> 00:01.000 position:99999999% size:-5% line:-99999999\n\n\n"
                                                      "00:01.000 --> 00:02.000 line:1e308%\nX\n")));
    for (const auto& out : c.outs) {
        if (!out.data) continue;
        RObject<CMediaSampleDataReference> data = out.sample->GetDataReference();
        const int result = data->Lock();
        EXPECT_TRUE(result == 0 || result == RESULT_NULL_POINTER);
        data->Unlock();
    }
    // Without a graphics context the samples keep their times and texts but cannot be drawn.
    VttConverter blind;
    ASSERT_EQ(0, blind.Setup(false));
    ASSERT_EQ(0, blind.Feed(VttConverter::Sample(0, 2000, "WEBVTT\n\n00:00.000 --> 00:01.000\nX\n")));
    ASSERT_EQ(1u, blind.outs.size());
    EXPECT_EQ("X", blind.outs[0].text);
    RObject<CMediaSampleDataReference> undrawable = blind.outs[0].sample->GetDataReference();
    EXPECT_EQ(RESULT_NULL_POINTER, undrawable->Lock());
    undrawable->Unlock();

    VttConverter wide;
    wide.converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, int64_t{1920});
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, wide.Setup());
}

// ffmpeg's WebVTT from an SRT file: every cue comes out as a picture with its text.
TEST(VttBitmapConverter, ReadsWhatFfmpegWrites) {
    char folder[] = "/tmp/vtt_peer_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string srt = std::string(folder) + "/in.srt", vtt = std::string(folder) + "/out.vtt";
    {
        std::ofstream out(srt);
        out << "1\n00:00:01,000 --> 00:00:02,500\n<i>Italic</i> words\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\nlines\n\n";
    }
    ASSERT_EQ(0, std::system(("ffmpeg -hide_banner -loglevel error -y -i '" + srt + "' '" + vtt + "'").c_str()));
    std::ifstream in(vtt);
    std::stringstream text;
    text << in.rdbuf();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());

    VttConverter c;
    ASSERT_EQ(0, c.Setup());
    ASSERT_EQ(0, c.Feed(VttConverter::Sample(1000, 3000, text.str())));
    ASSERT_EQ(2u, c.outs.size());
    EXPECT_EQ(1000, c.outs[0].time);
    EXPECT_EQ(1500, c.outs[0].duration);
    EXPECT_EQ("Italic words", c.outs[0].text);
    EXPECT_EQ(3000, c.outs[1].time);
    EXPECT_EQ("Two\nlines", c.outs[1].text);
    RObject<CMediaSampleDataReference> data = c.outs[1].sample->GetDataReference();
    RObject<CLockedDataReference> locked = new CLockedDataReference(data);
    ASSERT_NE(nullptr, locked->GetData());
    Picture p = Picture::Copy(locked->GetData(), locked->GetStride(), 640, 480);
    int l, t, r, b;
    ASSERT_TRUE(p.InkBounds(l, t, r, b));
    EXPECT_GT(b - t, 40); // two lines of a 25.6-point font
    EXPECT_LT(b, 100);
}

} // namespace
} // namespace Orvelle::Kiv
