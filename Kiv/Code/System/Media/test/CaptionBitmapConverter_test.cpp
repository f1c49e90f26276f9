// Caption samples in, bitmap subtitle samples out: one per change of the
// shown caption, timed from change to change, drawn when locked.
#include "SubtitleGraphicsTestScene.h"

#include "CByteArray.h"
#include "CString.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/PropertyKeys.h"
#include "Media/Subtitle/CaptionBitmapConverter.h"
#include "RObject.h"
#include "Result.h"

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

using Pair = std::pair<uint8_t, uint8_t>;

// Line-21 pairs for a pop-on caption: control codes sent twice.
std::vector<Pair> PopOn(uint8_t misc, uint8_t pacFirst, uint8_t pac, const std::string& text) {
    std::vector<Pair> pairs;
    auto control = [&](uint8_t a, uint8_t b) {
        pairs.push_back({Odd(a), Odd(b)});
        pairs.push_back({Odd(a), Odd(b)});
    };
    control(misc, 0x20);
    control(pacFirst, pac);
    for (size_t i = 0; i < text.size(); i += 2)
        pairs.push_back({Odd(text[i]), i + 1 < text.size() ? Odd(text[i + 1]) : uint8_t(0x80)});
    control(misc, 0x2F);
    return pairs;
}

const Pair kNull{0x80, 0x80};

struct Output {
    int64_t time;
    int duration;
    bool hasData;
    std::string text;
    RObject<CSubtitleSample> sample;
};

struct Converter {
    RObject<CCaptionBitmapConverter> converter{new CCaptionBitmapConverter()};
    std::vector<Output> outputs;
    int64_t frameDuration = 1001;

    int Setup(uint32_t format, int64_t duration = 1001) {
        frameDuration = duration;
        RObject<CSubtitleProperties> properties = new CSubtitleProperties();
        properties->SetFormat(format);
        RObject<CCaptionProperties> caption = new CCaptionProperties(duration);
        properties->AddExtension(caption);
        const int result = converter->SetInputProperties(properties);
        if (result < 0) return result;
        return converter->Begin();
    }
    void Collect(CSubtitleSample* sample) {
        if (sample == nullptr) return;
        Output out{sample->GetTime(), sample->GetDuration(), sample->HasDataReference(), "",
                   RObject<CSubtitleSample>(sample)};
        CString* text = nullptr;
        sample->GetProperty("text", text);
        RObject<CString> held = text;
        if (held != nullptr) out.text = held->GetChars();
        outputs.push_back(out);
    }
    int Feed(int64_t time, const std::vector<uint8_t>& bytes) {
        RObject<CSubtitleSample> sample = new CSubtitleSample(static_cast<int>(frameDuration));
        sample->SetTime(time);
        RObject<CBufferDataReference> reference = new CBufferDataReference(
            RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size()))));
        sample->SetDataReference(reference);
        CSubtitleSample* out = nullptr;
        bool more = false;
        int result = converter->Convert(sample, out, more);
        Collect(out);
        while (result >= 0 && more) {
            result = converter->Convert(static_cast<CSubtitleSample*>(nullptr), out, more);
            Collect(out);
        }
        return result;
    }
    int Drain() {
        CSubtitleSample* out = nullptr;
        bool more = true;
        int result = 0;
        for (int i = 0; i < 100000 && more && result >= 0; ++i) {
            result = converter->Convert(static_cast<CSubtitleSample*>(nullptr), out, more);
            Collect(out);
        }
        return result;
    }
};

TEST(CaptionBitmapConverter, ShownCaptionBecomesOneDrawnSampleFromChangeToChange) {
    Converter c;
    ASSERT_EQ(0, c.Setup(FourCharCode("c608")));
    // 'c608' samples: field-1 pair then field-2 pair, one frame each.
    std::vector<Pair> field1(60, kNull);
    const std::vector<Pair> caption = PopOn(0x14, 0x14, 0x60, "HI"); // row 15
    std::copy(caption.begin(), caption.end(), field1.begin() + 10 - (caption.size() - 2));
    field1[40] = field1[41] = {Odd(0x14), Odd(0x2C)}; // erase displayed memory
    for (int frame = 0; frame < 60; ++frame)
        ASSERT_EQ(0, c.Feed(frame * 1001LL, {field1[frame].first, field1[frame].second, 0x80, 0x80}));
    ASSERT_EQ(0, c.Drain());

    ASSERT_EQ(2u, c.outputs.size());
    EXPECT_FALSE(c.outputs[0].hasData); // nothing shown before
    EXPECT_EQ(0, c.outputs[0].time);
    EXPECT_EQ(10 * 1001, c.outputs[0].duration);
    EXPECT_TRUE(c.outputs[1].hasData);
    EXPECT_EQ(10 * 1001, c.outputs[1].time);
    EXPECT_EQ(30 * 1001, c.outputs[1].duration);
    EXPECT_EQ("HI", c.outputs[1].text);

    // The picture: the caption's black box and light text on row 15 of the
    // caption area (y 406.4 to 432 of 640 x 480), nothing elsewhere.
    RObject<CSubtitleProperties> output =
        AddReference(const_cast<CSubtitleProperties*>(c.converter->GetOutputProperties()));
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(FourCharCode("bmap"), output->GetFormat());
    RObject<CBitmapSubtitleProperties> bitmap = output->GetExtension<CBitmapSubtitleProperties>();
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(640, bitmap->GetWidth());
    EXPECT_EQ(480, bitmap->GetHeight());
    RObject<CMediaSampleDataReference> reference = c.outputs[1].sample->GetDataReference();
    RObject<CLockedDataReference> locked = new CLockedDataReference(reference);
    ASSERT_NE(nullptr, locked->GetData());
    Picture p = Picture::Copy(locked->GetData(), locked->GetStride(), 640, 480);
    EXPECT_EQ(Bgra(0, 0, 0, 255), p.At(52, 420));
    EXPECT_GT(p.CountColor(64, 406, 32, 27, 200, 200, 200), 15);
    EXPECT_EQ(0, p.CountInk(0, 0, 640, 405));
    EXPECT_EQ(0, p.CountInk(0, 433, 640, 47));
}

TEST(CaptionBitmapConverter, LongQuietStretchesGiveDatalessSamplesOfOverTenSeconds) {
    Converter c;
    ASSERT_EQ(0, c.Setup(FourCharCode("c618")));
    for (int frame = 0; frame < 600; ++frame)
        ASSERT_EQ(0, c.Feed(frame * 1001LL, {0x80, 0x80}));
    ASSERT_EQ(0, c.Drain());
    ASSERT_FALSE(c.outputs.empty());
    int64_t end = 0;
    for (const Output& out : c.outputs) {
        EXPECT_FALSE(out.hasData);
        EXPECT_GT(out.duration, 10 * 30000);
        EXPECT_EQ(end, out.time);
        end = out.time + out.duration;
    }
}

TEST(CaptionBitmapConverter, SccChannelChoosesTheField) {
    // CC4 is the second channel of field 2.
    for (int channel : {3, 0}) {
        Converter c;
        RObject<CByteArray> value = nullptr;
        c.converter->SetProperty(CodeBookProperty::SubtitleCaptionChannel, channel);
        ASSERT_EQ(0, c.Setup(FourCharCode("scc ")));
        EXPECT_EQ(channel, c.converter->GetRenderer()->GetDecodeChannel());
        std::vector<Pair> pairs(10, kNull);
        const std::vector<Pair> caption = PopOn(0x1D, 0x19, 0x40, "FOUR");
        pairs.insert(pairs.end(), caption.begin(), caption.end());
        pairs.resize(pairs.size() + 10, kNull);
        pairs.push_back({Odd(0x1D), Odd(0x2C)}); // erased: the shown sample is closed
        pairs.push_back({Odd(0x1D), Odd(0x2C)});
        for (size_t frame = 0; frame < pairs.size(); ++frame)
            ASSERT_EQ(0, c.Feed(frame * 1001LL, {pairs[frame].first, pairs[frame].second}));
        c.Drain();
        bool shown = false;
        for (const Output& out : c.outputs)
            shown = shown || out.text == "FOUR";
        EXPECT_EQ(channel == 3, shown) << "channel " << channel;
    }
}

TEST(CaptionBitmapConverter, VideoSamplesCarryCaptionsInTheirMetadata) {
    Converter c;
    RObject<CVideoProperties> video = new CVideoProperties();
    video->SetFormat(FourCharCode("2vuy"));
    video->SetTimeScale(30000);
    video->SetFrameDuration(1001);
    ASSERT_EQ(0, c.converter->SetInputProperties(video));
    EXPECT_EQ(FourCharCode("c708"), c.converter->GetInputFormat());
    ASSERT_EQ(0, c.converter->Begin());

    RObject<CVideoSample> bare = new CVideoSample(0, 1001, 0);
    CSubtitleSample* out = nullptr;
    bool more = false;
    EXPECT_EQ(RESULT_NULL_POINTER, c.converter->Convert(bare.ObjectPointer(), out, more));

    // Only field-1 elements: they become a valid type-0 triplet beside an invalid type-1 one.
    std::vector<Pair> pairs = PopOn(0x14, 0x14, 0x60, "VIDEO");
    pairs.resize(pairs.size() + 5, kNull);
    pairs.push_back({Odd(0x14), Odd(0x2C)});
    pairs.push_back({Odd(0x14), Odd(0x2C)});
    for (size_t frame = 0; frame < pairs.size(); ++frame) {
        RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
        sample->SetTime(frame * 1001LL);
        RObject<CMetadata> metadata = new CMetadata();
        RObject<CC608Metadata> element = new CC608Metadata(FourCharCode("c618"));
        element->SetValid(true);
        element->SetData(pairs[frame].first, pairs[frame].second);
        metadata->AddElement(element);
        sample->SetMetadata(metadata);
        ASSERT_EQ(0, c.converter->Convert(sample.ObjectPointer(), out, more));
        // The converter only looked at the picture's metadata: it kept no reference.
        EXPECT_EQ(metadata->GetReferenceCount(), 2) << "frame " << frame;
        c.Collect(out);
        while (more) {
            ASSERT_EQ(0, c.converter->Convert(static_cast<CSubtitleSample*>(nullptr), out, more));
            c.Collect(out);
        }
    }
    c.Drain();
    bool shown = false;
    for (const Output& o : c.outputs)
        shown = shown || o.text == "VIDEO";
    EXPECT_TRUE(shown);
}

TEST(CaptionBitmapConverter, BadInputGivesErrorsNotCrashes) {
    {
        // Formats it does not convert are refused.
        Converter c;
        EXPECT_EQ(RESULT_FORMAT_ERROR, c.Setup(FourCharCode("mp4a")));
    }
    {
        // A cc_data block cut short: the rest of the sample is dropped with an error.
        Converter c;
        ASSERT_EQ(0, c.Setup(FourCharCode("c708")));
        EXPECT_EQ(RESULT_END_OF_STREAM, c.Feed(0, {0xC5, 0xFF, 0xFC, 0x94}));
        EXPECT_EQ(0, c.Feed(1001, {0xC1, 0xFF, 0xFC, 0x80, 0x80}));
        EXPECT_EQ(0, c.Drain());
    }
    {
        // No frame duration: the default one; a picture too large to draw locks with an error.
        Converter c;
        c.converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, 1 << 30);
        c.converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, 1 << 30);
        ASSERT_EQ(0, c.Setup(FourCharCode("c618"), 0));
        std::vector<Pair> pairs = PopOn(0x14, 0x14, 0x60, "BIG");
        pairs.resize(pairs.size() + 3, kNull);
        for (size_t frame = 0; frame < pairs.size(); ++frame)
            ASSERT_EQ(0, c.Feed(frame * 1001LL, {pairs[frame].first, pairs[frame].second}));
        c.Drain();
        ASSERT_FALSE(c.outputs.empty());
        const Output& last = c.outputs.back();
        EXPECT_EQ("", last.text); // still pending: nothing closed it
        bool drawn = false;
        for (const Output& out : c.outputs)
            if (out.hasData) {
                RObject<CMediaSampleDataReference> reference = out.sample->GetDataReference();
                EXPECT_EQ(RESULT_NULL_POINTER, reference->Lock());
                reference->Unlock();
                drawn = true;
            }
        EXPECT_FALSE(drawn); // the shown caption is the open sample, not yet handed out
    }
}

} // namespace
} // namespace Orvelle::Kiv
