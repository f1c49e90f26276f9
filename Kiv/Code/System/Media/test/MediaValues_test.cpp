#include "Media/MediaValues.h"

#include "Media/CBufferDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

TEST(MediaValues, CopiesShareOneObjectAndReleaseExactlyOnce) {
    RObject<CVideoSample> raw = new CVideoSample(1, 100, 0);
    {
        VideoSample first(AddReference(raw.ObjectPointer()));
        EXPECT_EQ(2, raw->GetReferenceCount());
        {
            VideoSample copy(first);
            MediaSample base(copy); // a video sample passes as a media sample
            EXPECT_EQ(4, raw->GetReferenceCount());
            EXPECT_EQ(static_cast<CMediaSample*>(raw.ObjectPointer()), static_cast<CMediaSample*>(base));
            base.SetTime(42);
            EXPECT_EQ(42, first.GetTime());
        }
        EXPECT_EQ(2, raw->GetReferenceCount());
        first = first; // self-assignment changes nothing
        EXPECT_EQ(2, raw->GetReferenceCount());
        EXPECT_EQ(100, first.GetDuration());

        CVideoSample* owned = first.ToObject();
        EXPECT_EQ(3, raw->GetReferenceCount());
        ReleaseReference(owned);

        VideoSample shared = VideoSample::FromObject(raw);
        EXPECT_EQ(3, raw->GetReferenceCount());
        shared = static_cast<CVideoSample*>(nullptr);
        EXPECT_EQ(2, raw->GetReferenceCount());
    }
    EXPECT_EQ(1, raw->GetReferenceCount());
    EXPECT_EQ(nullptr, VideoSample().ToObject());
}

TEST(MediaValues, AssignmentRebindsEveryTypedView) {
    VideoSample video = VideoSample::Create(0, 10, 0);
    VideoSample other = VideoSample::Create(2, 20, 5);
    video = other;
    EXPECT_EQ(20, video.GetDuration());   // through the media-sample view
    EXPECT_EQ(2, video.GetPictureType()); // through the video-sample view
    EXPECT_EQ(5, video.GetCompositionOffset());
    EXPECT_TRUE(video == other);
    video = VideoSample();
    EXPECT_TRUE(video == nullptr);
    EXPECT_EQ(nullptr, static_cast<CMediaSample*>(video));
}

TEST(MediaValues, EmptyDataReferenceIsHarmless) {
    DataReference empty;
    EXPECT_EQ(0, empty.Lock());
    empty.Unlock();
    EXPECT_EQ(nullptr, empty.GetData());
    EXPECT_EQ(0, empty.GetLength());
}

TEST(MediaValues, DataReferenceLocksItsObject) {
    const unsigned char bytes[] = {1, 2, 3};
    RObject<CByteArray> array = new CByteArray(bytes, 3);
    DataReference reference(new CBufferDataReference(array));
    EXPECT_GE(reference.Lock(), 0);
    EXPECT_TRUE(static_cast<CMediaSampleDataReference*>(reference)->IsLocked());
    EXPECT_EQ(3, reference.GetLength());
    EXPECT_EQ(0, std::memcmp(bytes, reference.GetData(), 3));
    reference.Unlock();
    EXPECT_FALSE(static_cast<CMediaSampleDataReference*>(reference)->IsLocked());
}

TEST(MediaValues, TypedPropertiesStoreFixedWidths) {
    VideoProperties video = VideoProperties::Create();
    EXPECT_EQ(0, video.SetProperty("b", true));
    EXPECT_EQ(0, video.SetProperty("i", -2));
    EXPECT_EQ(0, video.SetProperty("u", 0x80000001u));
    EXPECT_EQ(0, video.SetProperty("l", 1LL << 40));
    const struct {
        const char* key;
        int width;
    } widths[] = {{"b", 1}, {"i", 4}, {"u", 4}, {"l", 8}};
    for (const auto& row : widths) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.width, video.GetProperty(row.key).GetLength());
    }
    EXPECT_EQ(1, video.GetProperty("b").GetData(0));

    int fromBool = -1; // a one-byte value fills the low byte, the rest is zeroed
    EXPECT_EQ(1, video.GetProperty("b", fromBool));
    EXPECT_EQ(1, fromBool);
    int i = 0;
    unsigned u = 0;
    long long l = 0;
    bool b = false;
    EXPECT_EQ(4, video.GetProperty("i", i));
    EXPECT_EQ(4, video.GetProperty("u", u));
    EXPECT_EQ(8, video.GetProperty("l", l));
    EXPECT_EQ(1, video.GetProperty("b", b));
    EXPECT_EQ(-2, i);
    EXPECT_EQ(0x80000001u, u);
    EXPECT_EQ(1LL << 40, l);
    EXPECT_TRUE(b);

    // The raw form: length is read only, the result is the stored length.
    unsigned char buffer[8] = {};
    int length = 8;
    EXPECT_EQ(4, video.GetProperty("i", length, buffer));
    EXPECT_EQ(8, length);
    int small = 2;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, video.GetProperty("l", small, buffer));
}

TEST(MediaValues, PropertyViewFollowsTheBoundObject) {
    VideoProperties first = VideoProperties::Create();
    VideoProperties second = VideoProperties::Create();
    first.SetProperty("k", 7);
    ASSERT_EQ(1, first.GetPropertyCount());
    EXPECT_STREQ("k", static_cast<const char*>(first.GetPropertyName(0)));
    second = first;
    int value = 0;
    EXPECT_EQ(4, second.GetProperty("k", value));
    EXPECT_EQ(7, value);
    // The view is the object's own bag.
    int raw = 0;
    EXPECT_EQ(4, static_cast<CVideoProperties*>(first)->GetProperty<int>("k", raw));

    second = new CVideoProperties();
    EXPECT_EQ(0, second.GetPropertyCount());
    MediaProperties base(first);
    EXPECT_EQ(first.GetPropertyCount(), base.GetPropertyCount());
    EXPECT_EQ(static_cast<IProperties*>(static_cast<CVideoProperties*>(first)), base.GetProperties());
}

TEST(MediaValues, CreateFromOtherCopiesIntoANewObject) {
    VideoProperties original = VideoProperties::Create();
    ASSERT_EQ(0, original.SetWidth(1920));
    original.SetProperty("k", 1);
    VideoProperties copy = VideoProperties::Create(original);
    EXPECT_FALSE(copy == original);
    EXPECT_EQ(1920, copy.GetWidth());
    copy.SetWidth(1280);
    EXPECT_EQ(1920, original.GetWidth());

    AudioProperties audio = AudioProperties::Create();
    ASSERT_EQ(0, audio.SetSampleRate(48000));
    AudioProperties audioCopy = AudioProperties::Create(audio);
    EXPECT_EQ(48000, audioCopy.GetSampleRate());
    EXPECT_EQ(48000, audioCopy.GetTimeScale());
}

TEST(MediaValues, DecoderSpecificInfoCopiesOnlyIntoRoomyBuffers) {
    VideoProperties video = VideoProperties::Create();
    long length = 99;
    EXPECT_EQ(0, video.GetDecoderSpecificInfo(length, nullptr));
    EXPECT_EQ(0, length);
    EXPECT_TRUE(video.GetDecoderSpecificInfo() == nullptr);

    const unsigned char info[] = {0x01, 0x64, 0x00, 0x28, 0xff};
    ASSERT_EQ(0, video.SetDecoderSpecificInfo(5, info));
    EXPECT_EQ(5, video.GetDecoderSpecificInfo().GetLength());

    length = 0;
    EXPECT_EQ(5, video.GetDecoderSpecificInfo(length, nullptr));
    EXPECT_EQ(5, length);

    unsigned char buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    length = 4;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, video.GetDecoderSpecificInfo(length, buffer));
    EXPECT_EQ(0xAA, buffer[0]);

    length = 8;
    EXPECT_EQ(5, video.GetDecoderSpecificInfo(length, buffer));
    EXPECT_EQ(5, length);
    EXPECT_EQ(0, std::memcmp(info, buffer, 5));
    EXPECT_EQ(0xAA, buffer[5]);
}

TEST(MediaValues, BufferDataReferenceIsACopyAndNullRemovesIt) {
    unsigned char bytes[] = {9, 8, 7, 6};
    AudioSample sample = AudioSample::Create(2, 1024);
    ASSERT_EQ(0, sample.SetBufferDataReference(bytes, 4));
    bytes[0] = 0;
    {
        LockedDataReference locked = sample.GetLockedDataReference();
        ASSERT_EQ(4, locked.GetLength());
        EXPECT_EQ(9, locked.GetData()[0]);
        EXPECT_TRUE(static_cast<CMediaSampleDataReference*>(sample.GetDataReference())->IsLocked());
    }
    EXPECT_FALSE(static_cast<CMediaSampleDataReference*>(sample.GetDataReference())->IsLocked());
    ASSERT_EQ(0, sample.SetBufferDataReference(nullptr, 4));
    EXPECT_FALSE(sample.HasDataReference());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample.SetBufferDataReference(bytes, -1));
    EXPECT_FALSE(sample.HasDataReference());
}

TEST(MediaValues, PixelBufferReferenceIsFoundOnlyWhenPresent) {
    const unsigned char pixels[16] = {1};
    VideoSample sample = VideoSample::Create(0, 1, 0);
    EXPECT_TRUE(sample.GetPixelBufferDataReference() == nullptr);
    ASSERT_EQ(0, sample.SetPixelBufferDataReference(pixels, 8, 16));
    PixelBufferDataReference found = sample.GetPixelBufferDataReference();
    ASSERT_FALSE(found == nullptr);
    EXPECT_EQ(8, found.GetStride());
    EXPECT_EQ(16, found.GetLength());

    sample.SetBufferDataReference(pixels, 16);
    EXPECT_TRUE(sample.GetPixelBufferDataReference() == nullptr);

    // The raw-value constructor makes an empty handle.
    EXPECT_TRUE(PixelBufferDataReference(pixels, 8, 16) == nullptr);
    PixelBufferDataReference made = PixelBufferDataReference::Create(ByteArray(pixels, 16), 4);
    EXPECT_EQ(4, made.GetStride());
    EXPECT_EQ(16, made.GetLength());
}

TEST(MediaValues, LockedViewForPropertiesDependsOnFormat) {
    const unsigned char bytes[] = {0, 0, 1, 0xb6};
    VideoSample sample = VideoSample::Create(0, 1, 0);
    sample.SetBufferDataReference(bytes, 4);
    VideoProperties properties = VideoProperties::Create();

    properties.SetFormat(FourCharCode("mp4v"));
    LockedDataReference out;
    ASSERT_EQ(0, sample.GetLockedDataReference(properties, out));
    ASSERT_FALSE(out == nullptr);
    EXPECT_EQ(4, out.GetLength());
    EXPECT_EQ(0, std::memcmp(bytes, out.GetData(), 4));

    // H.264 output is not made here; out keeps what it held.
    LockedDataReference before = out;
    properties.SetFormat(FourCharCode("avc1"));
    EXPECT_LT(sample.GetLockedDataReference(properties, out), 0);
    EXPECT_TRUE(out == before);
    // A flag that does not fit its one byte is reported.
    properties.SetProperty("delimiter", 7);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, sample.GetLockedDataReference(properties, out));
}

TEST(MediaValues, MetadataRoundTripsThroughBytes) {
    Metadata metadata = Metadata::Create();
    ASSERT_FALSE(metadata == nullptr);
    ByteArray bytes = metadata.ToByteArray();
    ASSERT_FALSE(bytes == nullptr);
    Metadata parsed;
    parsed.FromByteArray(bytes);
    ASSERT_FALSE(parsed == nullptr);
    EXPECT_FALSE(parsed == metadata);
    EXPECT_EQ(nullptr, parsed.GetElement(0));

    VideoSample sample = VideoSample::Create(0, 1, 0);
    sample.SetMetadata(parsed);
    EXPECT_TRUE(sample.GetMetadata() == parsed);
}

TEST(MediaValues, TimeCodeCopiesNeverShare) {
    TimeCode first = TimeCode::Create(30000, 1001, 30, true);
    first.FromFrames(1800); // one minute in drop-frame counting skips two labels
    TimeCode second(first);
    second.FromFrames(10);
    EXPECT_EQ(1800, first.GetTotalFrames());
    EXPECT_EQ(10, second.GetTotalFrames());
    EXPECT_EQ(1, first.GetMinutes());
    EXPECT_EQ(2, first.GetFrames());
    EXPECT_TRUE(first.IsDropFrame());
    EXPECT_EQ(30, first.GetModulus());

    second = first;
    EXPECT_EQ(first.GetHashCode(), second.GetHashCode());
    second.FromFrames(11);
    EXPECT_EQ(1800, first.GetTotalFrames());
    EXPECT_NE(first.GetHashCode(), second.GetHashCode());

    CValue<CTimeCode>* box = first.ToObject();
    EXPECT_EQ(FourCharCode("vu<>"), box->GetType());
    EXPECT_EQ(1800, box->value.GetTotalFrames());
    ReleaseReference(box);
}

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(const LockedDataReference& view) {
    return Bytes(view.GetData(), view.GetData() + view.GetLength());
}

ByteArray ArrayOf(const Bytes& bytes) {
    return ByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// A main-profile SPS written by the parameter-set writer.
Bytes SequenceParameterSet() {
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    sps->profile_idc = 77;
    sps->constraint_flags = 0x40;
    sps->level_idc = 30;
    sps->chroma_format_idc = 1;
    sps->log2_max_frame_num_minus4 = 4;
    sps->pic_order_cnt_type = 2;
    sps->max_num_ref_frames = 3;
    sps->pic_width_in_mbs_minus1 = 19;
    sps->pic_height_in_map_units_minus1 = 14;
    sps->frame_mbs_only_flag = 1;
    sps->direct_8x8_inference_flag = 1;
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    unit->SetUnitType(7);
    EXPECT_EQ(sps->Write(unit), 0);
    RObject<CByteArray> buffer(unit->GetBuffer());
    if (buffer == nullptr) return {};
    return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

// H.264 samples are written in the properties' form with what the properties ask for.
TEST(MediaValues, AvcAccessUnitsAreWrittenForTheProperties) {
    const Bytes sps = SequenceParameterSet();
    ASSERT_FALSE(sps.empty());
    const Bytes pps = {0x68, 0xEE, 0x3C, 0x80};
    const Bytes slice = {0x65, 0x88, 0x80, 0x40, 0x00};
    Bytes bare = {0, 0, 0, 1};
    bare.insert(bare.end(), slice.begin(), slice.end());

    Mpeg4AvcDataReference unit = Mpeg4AvcDataReference::Create(ArrayOf(bare));
    ASSERT_FALSE(unit == nullptr);
    EXPECT_TRUE(unit.GetLength() > 0);

    RObject<CMpeg4AvcDecoderConfiguration> record(new CMpeg4AvcDecoderConfiguration());
    record->SetNalUnitLengthSize(4);
    record->AddSequenceParameterSet(static_cast<CByteArray*>(ArrayOf(sps)));
    record->AddPictureParameterSet(static_cast<CByteArray*>(ArrayOf(pps)));
    VideoProperties properties = VideoProperties::Create();
    properties.SetFormat(FourCharCode("h264"));
    LockedDataReference out;

    // Without the H.264 extension nothing is written and out stays.
    EXPECT_EQ(RESULT_ERROR, unit.ToDataReference(FourCharCode("h264"), properties, true, true, out));
    EXPECT_TRUE(out == nullptr);

    RObject<CMpeg4AvcProperties> extension;
    ASSERT_EQ(0, CMpeg4AvcProperties::Create(record.ObjectPointer(), *&extension));
    ASSERT_EQ(0, static_cast<CVideoProperties*>(properties)->AddExtension(extension));

    Bytes withSets = {0, 0, 0, 1, 0x09, 0x50, 0, 0, 0, 1};
    withSets.insert(withSets.end(), sps.begin(), sps.end());
    withSets.insert(withSets.end(), {0, 0, 0, 1});
    withSets.insert(withSets.end(), pps.begin(), pps.end());
    withSets.insert(withSets.end(), {0, 0, 0, 1});
    withSets.insert(withSets.end(), slice.begin(), slice.end());
    ASSERT_EQ(0, unit.ToDataReference(FourCharCode("h264"), properties, true, true, out));
    ASSERT_FALSE(out == nullptr);
    EXPECT_EQ(withSets, BytesOf(out));

    // A sample carrying the unit: the flags come from the properties' bag,
    // and without them the unit is written alone.
    VideoSample sample = VideoSample::Create(0, 1, 0);
    ASSERT_EQ(0, sample.SetDataReference(unit));
    LockedDataReference plain;
    ASSERT_EQ(0, sample.GetLockedDataReference(properties, plain));
    ASSERT_FALSE(plain == nullptr);
    EXPECT_EQ(bare, BytesOf(plain));
    const unsigned char on = 1;
    ASSERT_GE(properties.SetProperty("delimiter", 1, &on), 0);
    ASSERT_GE(properties.SetProperty("parameters", 1, &on), 0);
    LockedDataReference view;
    ASSERT_EQ(0, sample.GetLockedDataReference(properties, view));
    ASSERT_FALSE(view == nullptr);
    EXPECT_EQ(withSets, BytesOf(view));

    // 'avc1' without the flags: the slice alone behind its four-byte length.
    properties.SetFormat(FourCharCode("avc1"));
    const unsigned char off = 0;
    ASSERT_GE(properties.SetProperty("delimiter", 1, &off), 0);
    ASSERT_GE(properties.SetProperty("parameters", 1, &off), 0);
    ASSERT_EQ(0, sample.GetLockedDataReference(properties, view));
    Bytes prefixed = {0, 0, 0, static_cast<unsigned char>(slice.size())};
    prefixed.insert(prefixed.end(), slice.begin(), slice.end());
    EXPECT_EQ(prefixed, BytesOf(view));

    // A form the writer does not know is refused and out stays.
    LockedDataReference before = out;
    EXPECT_EQ(RESULT_NOT_SUPPORTED,
              unit.ToDataReference(FourCharCode("mp4v"), properties, false, false, out));
    EXPECT_TRUE(out == before);
}

TEST(MediaValues, Mpeg2PicturesAreFramedForTheirFormat) {
    Bytes picture = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x60, 0x33, 0xFF, 0xFF, 0xE0, 0x18,
                     0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8, 0,    0,    1,    0x01};
    while (picture.size() < 1000)
        picture.push_back(static_cast<unsigned char>(0x10 + picture.size() % 0x70));
    Mpeg2VideoDataReference unit = Mpeg2VideoDataReference::Create(ArrayOf(picture));
    ASSERT_FALSE(unit == nullptr);
    LockedDataReference out;
    ASSERT_EQ(0, unit.ToDataReference(FourCharCode("mx3n"), out));
    ASSERT_FALSE(out == nullptr);
    EXPECT_EQ(125440, out.GetLength());
    // The picture element's value is the picture.
    ASSERT_GE(out.GetLength(), 20 + static_cast<int>(picture.size()));
    EXPECT_EQ(0, std::memcmp(out.GetData() + 20, picture.data(), picture.size()));

    LockedDataReference before = out;
    EXPECT_EQ(RESULT_NOT_SUPPORTED, unit.ToDataReference(FourCharCode("mp2v"), out));
    EXPECT_TRUE(out == before);
    EXPECT_TRUE(Mpeg2VideoDataReference::Create(ByteArray()) == nullptr);
}

} // namespace
