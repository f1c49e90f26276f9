#include "AudioTestSupport.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoCompressors/CJpegCompressor.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kSide = 32;

struct EmptyFrame {
    const char* name;
    int64_t time;
    int duration;
    int compositionOffset;
    int frameNumber;
    int metadataDuration; // 0: the frame carries no metadata
};

// Frames without pixels through a real encoder: each comes out as a black
// picture at the empty frame's own place in time. The frames go one after the
// other through one encoder, so a black frame reused from its pool must not
// keep the times or metadata of the frame before.
TEST(VideoCompressorEmptyFrames, EncodedAsBlackAtTheFramesOwnTime) {
    const EmptyFrame frames[] = {
        {"first", 5005, 1001, 2002, 5, 7},
        {"later, no metadata", 9009, 1001, 0, 9, 0},
        {"long, reordered", 123456789012LL, 3003, -1001, 41, 3},
    };
    CJpegCompressor encoder;
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("I420"));
    properties->SetWidth(kSide);
    properties->SetHeight(kSide);
    properties->SetSubsampling(0x22);
    properties->SetFrameRate(Rational<int>(30000, 1001));
    properties->SetFieldOrder(1);
    ASSERT_EQ(encoder.SetInputProperties(properties), 0);
    ASSERT_EQ(encoder.Begin(), 0);
    audiotest::TempDir folder;
    for (const EmptyFrame& f : frames) {
        SCOPED_TRACE(f.name);
        RObject<CVideoSample> empty(new CVideoSample(0, f.duration, f.compositionOffset));
        empty->SetTime(f.time);
        empty->SetFrameNumber(f.frameNumber);
        if (f.metadataDuration != 0) {
            RObject<CMetadata> metadata(new CMetadata());
            metadata->SetDuration(f.metadataDuration);
            empty->SetMetadata(metadata);
        }
        ASSERT_FALSE(empty->HasDataReference());
        ASSERT_EQ(encoder.WriteSample(empty), 0);
        CVideoSample* coded = nullptr;
        ASSERT_EQ(encoder.ReadSample(coded), 0);
        RObject<CVideoSample> out(coded);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetTime(), f.time);
        EXPECT_EQ(out->GetDuration(), f.duration);
        EXPECT_EQ(out->GetCompositionOffset(), f.compositionOffset);
        EXPECT_EQ(out->GetFrameNumber(), f.frameNumber);
        RObject<CMetadata> metadata(out->GetMetadata());
        if (f.metadataDuration == 0) {
            EXPECT_EQ(metadata, nullptr);
        } else {
            ASSERT_NE(metadata, nullptr);
            EXPECT_EQ(metadata->GetDuration(), f.metadataDuration);
        }

        // The picture itself is black, as a real decoder sees it.
        RObject<CLockedDataReference> bytes(out->GetLockedDataReference());
        ASSERT_NE(bytes, nullptr);
        ASSERT_GT(bytes->GetLength(), 0);
        const std::string jpeg = folder / "black.jpg";
        const std::string gray = folder / "black.gray";
        audiotest::WriteFile(jpeg,
                             std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetLength()));
        audiotest::Run("ffmpeg -nostdin -v error -y -i " + jpeg + " -f rawvideo -pix_fmt gray " + gray);
        const std::vector<uint8_t> luma = audiotest::ReadFile(gray);
        ASSERT_EQ(luma.size(), size_t(kSide) * kSide);
        EXPECT_LE(*std::max_element(luma.begin(), luma.end()), 20);
    }
    EXPECT_EQ(encoder.End(), 0);
}

} // namespace
