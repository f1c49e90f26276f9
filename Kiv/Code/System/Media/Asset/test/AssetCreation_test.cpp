// The asset layer's exported creation functions: each replaces what the
// handle held with one new object, made from the arguments it is given.
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAsset.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetWriter.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Filter/VideoCompressors/CJpegCompressor.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Orvelle::Kiv;

namespace {

// Calls create twice on one handle: each call leaves the handle with the only
// reference to a new object of the expected class and gives up the previous
// object exactly once.
template <typename Handle, typename Made>
void ExpectReplaces(const char* name, const std::function<void(RObject<Handle>&)>& create) {
    SCOPED_TRACE(name);
    RObject<Handle> handle;
    create(handle);
    Handle* first = handle.ObjectPointer();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<Made*>(first), nullptr);
    EXPECT_EQ(first->GetReferenceCount(), 1);

    first->AddRef(); // keeps the first object observable after the handle lets go
    create(handle);
    ASSERT_NE(handle.ObjectPointer(), nullptr);
    EXPECT_NE(handle.ObjectPointer(), first);
    EXPECT_NE(dynamic_cast<Made*>(handle.ObjectPointer()), nullptr);
    EXPECT_EQ(handle->GetReferenceCount(), 1);
    EXPECT_EQ(first->GetReferenceCount(), 1);
    first->Release();
}

RObject<CVideoProperties> JpegVideo() {
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(FourCharCode("jpeg"));
    video->SetWidth(64);
    video->SetHeight(48);
    video->SetTimeScale(25);
    video->SetFrameDuration(1);
    return video;
}

RObject<CAudioProperties> Pcm() {
    RObject<CAudioProperties> audio(new CAudioProperties());
    audio->SetFormat(FourCharCode("sowt"));
    audio->SetSampleRate(48000);
    audio->SetChannels(2);
    audio->SetBitsPerSample(16);
    return audio;
}

TEST(AssetCreationFunctions, EachReplacesWhatTheHandleHeld) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::VideoCompressor, FourCharCode("mjpg"), "Motion JPEG"));
    RObject<CVideoProperties> video(JpegVideo());
    RObject<CAudioProperties> audio(Pcm());
    ExpectReplaces<CAsset, CAsset>("CreateAsset", [](auto& h) { CreateAsset(h); });
    ExpectReplaces<CVideoAssetSample, CVideoAssetSample>("CreateVideoAssetSample",
                                                         [](auto& h) { CreateVideoAssetSample(h); });
    ExpectReplaces<CAssetReader2, CAssetReader2>("CreateAssetReader", [](auto& h) { CreateAssetReader(h); });
    ExpectReplaces<CAssetWriter, CAssetWriter>("CreateAssetWriter", [](auto& h) { CreateAssetWriter(h); });
    ExpectReplaces<CAssetAudioWriter, CAssetAudioWriter>("CreateAssetAudioWriter",
                                                         [&](auto& h) { CreateAssetAudioWriter(h, audio); });
    ExpectReplaces<CAssetVideoCompressor, CAssetVideoCompressor>("CreateAssetVideoCompressor", [&](auto& h) {
        CreateAssetVideoCompressor(h, video, FourCharCode("mjpg"));
    });
    ExpectReplaces<CVideoConverter, CVideoFormatConverter>("CreateFormatConverter",
                                                           [](auto& h) { CreateFormatConverter(h); });
}

TEST(AssetCreationFunctions, NewObjectsStartEmpty) {
    RObject<CVideoAssetSample> sample;
    CreateVideoAssetSample(sample);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->GetFrameNumber(), CVideoAssetSample::NoFrameNumber);
    EXPECT_EQ(sample->GetTime(), 0);
    EXPECT_EQ(sample->GetDuration(), 0);
    EXPECT_EQ(RObject<CVideoProperties>(sample->GetProperties()), nullptr);
    CVideoSample* frame = reinterpret_cast<CVideoSample*>(1);
    EXPECT_EQ(sample->GetVideoSample(frame), 0);
    EXPECT_EQ(frame, nullptr);
    pxBuffer* buffer = sample->GetPixelBuffer();
    EXPECT_EQ(buffer, nullptr);
    pxBufferRelease(buffer);

    RObject<CAsset> asset;
    CreateAsset(asset);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(RObject<CString>(asset->GetFilePath()), nullptr);
    EXPECT_EQ(asset->GetContainerType(), 0u);
    EXPECT_EQ(asset->VideoTrackCount(), 0);
    EXPECT_EQ(asset->Begin(), 0) << "nothing created, nothing to begin";

    RObject<CAssetWriter> writer;
    CreateAssetWriter(writer);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(RObject<CContainerWriter>(writer->GetContainerWriter()), nullptr);
    EXPECT_EQ(writer->Begin(), RESULT_NULL_POINTER);
}

TEST(AssetCreationFunctions, TrackWritersTakeTheirPropertiesAndCompressor) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::VideoCompressor, FourCharCode("mjpg"), "Motion JPEG"));
    RObject<CAudioProperties> audio(Pcm());
    RObject<CAssetAudioWriter> audioWriter;
    CreateAssetAudioWriter(audioWriter, audio);
    ASSERT_NE(audioWriter, nullptr);
    RObject<CAudioProperties> audioInput(audioWriter->GetInputProperties());
    ASSERT_NE(audioInput, nullptr);
    EXPECT_NE(audioInput.ObjectPointer(), audio.ObjectPointer()) << "a copy, not the caller's object";
    EXPECT_EQ(audioInput->GetFormat(), FourCharCode("sowt"));
    EXPECT_EQ(audioInput->GetSampleRate(), 48000);
    EXPECT_EQ(audioInput->GetChannels(), 2);
    EXPECT_EQ(audioWriter->Begin(), RESULT_NULL_POINTER) << "not attached to an asset writer";

    RObject<CVideoProperties> video(JpegVideo());
    const struct {
        uint32_t id;
        bool made;
    } ids[] = {{FourCharCode("mjpg"), true}, {FourCharCode("none"), false}};
    for (const auto& c : ids) {
        SCOPED_TRACE(c.made ? "registered id" : "unknown id");
        RObject<CAssetVideoCompressor> compressor;
        CreateAssetVideoCompressor(compressor, video, c.id);
        ASSERT_NE(compressor, nullptr);
        RObject<CVideoCompressor> made(compressor->GetCompressor());
        EXPECT_EQ(dynamic_cast<CJpegCompressor*>(made.ObjectPointer()) != nullptr, c.made);
        RObject<CVideoProperties> input(compressor->GetInputProperties());
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->GetWidth(), 64);
        EXPECT_EQ(input->GetHeight(), 48);
        RObject<CVideoProperties> output(compressor->GetOutputProperties());
        ASSERT_NE(output, nullptr);
        CString* name = nullptr;
        output->GetProperty("mp4v.compressorname", name);
        RObject<CString> held(name);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->GetChars(), VideoFormat::GetName(FourCharCode("jpeg")));
        EXPECT_EQ(compressor->SetFormat(FourCharCode("I420")), 0);
    }
}

} // namespace
