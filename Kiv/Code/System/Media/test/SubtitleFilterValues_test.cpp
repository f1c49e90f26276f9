// The subtitle converter handles: made from the registered converters, they
// convert through the component and rebind the out handle only on success;
// the caption handle takes video properties and pictures with captions.
#include "ComponentCatalogue.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Filter/FilterValues.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/CMetadata.h"
#include "CString.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>

namespace Orvelle::Kiv {
namespace {

TEST(SubtitleFilterValues, ConverterHandlesComeFromTheRegisteredConverters) {
    EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("vtbm"), "VTT"));
    EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("ccbm"), "CC"));
    EXPECT_TRUE(SubtitleConverter::Create(FourCharCode("none")) == nullptr);

    SubtitleConverter vtt = SubtitleConverter::Create(FourCharCode("vtbm"));
    ASSERT_FALSE(vtt == nullptr);
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    properties->SetFormat(FourCharCode("vtt "));
    properties->SetTimeScale(1000);
    ASSERT_EQ(vtt.SetInputProperties(SubtitleProperties::FromObject(properties)), 0);
    ASSERT_EQ(vtt.Begin(), 0);
    // A gap sample comes back as an empty sample of the same span.
    SubtitleSample in(new CSubtitleSample(500));
    SubtitleSample out;
    bool more = true;
    ASSERT_EQ(vtt.Convert(in, out, more), 0);
    ASSERT_FALSE(out == nullptr);
    EXPECT_EQ(static_cast<CSubtitleSample*>(out)->GetDuration(), 500);
    EXPECT_FALSE(more);
    // A failing step leaves the out handle bound to what it held.
    SubtitleConverter unstarted = SubtitleConverter::Create(FourCharCode("ccbm"));
    ASSERT_FALSE(unstarted == nullptr);
    SubtitleSample kept = out;
    EXPECT_LT(unstarted.Convert(in, kept, more), 0);
    EXPECT_EQ(static_cast<CSubtitleSample*>(kept), static_cast<CSubtitleSample*>(out));
}

TEST(SubtitleFilterValues, CaptionHandleReadsThePicturesCaptions) {
    ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("ccbm"), "CC");
    CaptionBitmapConverter captions = CaptionBitmapConverter::Create();
    ASSERT_FALSE(captions == nullptr);
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetTimeScale(30000);
    video->SetFrameDuration(1001);
    video->SetWidth(640);
    video->SetHeight(480);
    ASSERT_EQ(captions.SetInputProperties(VideoProperties::FromObject(video)), 0);
    EXPECT_EQ(static_cast<CSubtitleProperties*>(captions.GetInputProperties())->GetFormat(),
              FourCharCode("c708"));
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    static_cast<CSubtitleConverter*>(captions)->SetGraphicsContext(context);
    ASSERT_EQ(captions.Begin(), 0);
    // A picture without metadata has no captions to read.
    VideoSample bare(new CVideoSample(0, 1001, 0));
    SubtitleSample out;
    bool more = false;
    EXPECT_EQ(captions.Convert(bare, out, more), RESULT_NULL_POINTER);
    EXPECT_TRUE(out == nullptr);
    // Pictures carrying a pop-on "HI" pair by pair, shown by its end and
    // erased later: the shown caption comes out once it has changed.
    const uint8_t pairs[][2] = {{0x94, 0x20}, {0x94, 0x20}, {0x91, 0x40}, {0x91, 0x40}, {0xC8, 0x49},
                                {0x94, 0x2F}, {0x94, 0x2F}, {0x80, 0x80}, {0x80, 0x80}, {0x94, 0x2C},
                                {0x94, 0x2C}, {0x80, 0x80}, {0x80, 0x80}};
    std::string shown;
    int64_t time = 0;
    for (const auto& bytes : pairs) {
        RObject<CMetadata> metadata(new CMetadata());
        RObject<CC608Metadata> pair(new CC608Metadata(FourCharCode("c618")));
        pair->SetValid(true);
        pair->SetData(bytes[0], bytes[1]);
        metadata->AddElement(pair);
        VideoSample picture(new CVideoSample(0, 1001, 0));
        static_cast<CVideoSample*>(picture)->SetMetadata(metadata);
        static_cast<CVideoSample*>(picture)->SetTime(time);
        time += 1001;
        auto collect = [&](CSubtitleSample* sample) {
            CString* text = nullptr;
            if (sample != nullptr) sample->GetProperty("text", text);
            RObject<CString> held(text);
            if (held != nullptr) shown += held->GetChars();
        };
        ASSERT_GE(captions.Convert(picture, out, more), 0);
        collect(out);
        // What the converter still holds comes out without new input.
        while (more) {
            CSubtitleSample* pending = nullptr;
            ASSERT_GE(static_cast<CSubtitleConverter*>(captions)->Convert(nullptr, pending, more), 0);
            RObject<CSubtitleSample> held(pending);
            collect(pending);
        }
    }
    EXPECT_NE(shown.find("HI"), std::string::npos) << shown;
}

} // namespace
} // namespace Orvelle::Kiv
