#include "Media/Filter/CVideoFilter.h"

#include "Media/CGraphicsContextExtension.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr unsigned int kI420 = FourCharCode("I420");

RObject<CVideoProperties> MakeVideo(unsigned int format, int width, int height,
                                    Rational<int> rate = {25, 1}) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(rate);
    return properties;
}

class TestElement : public CMetadataElement {
public:
    TestElement(uint32_t type, bool displayOrder) : CMetadataElement(type), displayOrder(displayOrder) {}
    bool IsDisplayOrder() const override { return displayOrder; }
    int GetLength() override { return 0; }

private:
    bool displayOrder;
};

RObject<CMetadata> MakeMetadata(std::initializer_list<std::pair<uint32_t, bool>> elements) {
    RObject<CMetadata> metadata(new CMetadata());
    for (auto [type, display] : elements) {
        RObject<TestElement> element(new TestElement(type, display));
        metadata->AddElement(element);
    }
    return metadata;
}

// A converter described by a configuration table.
class TableFilter : public CVideoFilter {
public:
    const ConfigurationMap* GetConfigurationTable() const override {
        static const ConfigurationMap table[] = {
            {0, 0, {0, 0}, 0, 0, {0, 0}, 0, 0, kI420, FourCharCode("UYVY")},
            {0, 0, {0, 0}, 0, 0, {30000, 1001}, 0, 0, FourCharCode("YV12"), FourCharCode("BGRA")},
            {0, 0, {0, 0}, 0, 0, {0, 0}, 0, 0, kI420, FourCharCode("UYVY")},
            {0, 0, {0, 0}, 0, 0, {0, 0}, 0, 0, kI420, FourCharCode("v210")},
            ConfigurationMap(nullptr),
        };
        return table;
    }
};

// A filter without a table that takes the listed formats.
class ListFilter : public CVideoFilter {
public:
    std::vector<unsigned int> inputs{kI420};
    CValueList<unsigned int>* GetInputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        for (unsigned int format : inputs)
            list->AddValue(format);
        return list;
    }
};

std::vector<unsigned int> Values(CValueList<unsigned int>* list) {
    std::vector<unsigned int> values;
    for (int i = 0; i < list->GetCount(); ++i) {
        unsigned int value = 0;
        list->GetValue(i, value);
        values.push_back(value);
    }
    list->Release();
    return values;
}

std::vector<unsigned char> Bytes(CVideoSample* sample) {
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    RObject<CLockedDataReference> locked(new CLockedDataReference(reference));
    const unsigned char* data = locked->GetData();
    return std::vector<unsigned char>(data, data + locked->GetLength());
}

} // namespace

TEST(CVideoFilterTest, ConfigurationRowsMatch) {
    using Map = CVideoFilter::ConfigurationMap;
    const Map anySize(0, 0, {0, 0}, 0, 0, {0, 0}, 0, 0, kI420, 0);
    const Map ntsc(0, 0, {0, 0}, 0, 0, {30000, 1001}, 0, 0, kI420, 0);
    const Map sized(720, 486, {0, 0}, 0, 0, {0, 0}, 0, 0, 0, 0);
    struct Case {
        const Map* row;
        RObject<CVideoProperties> properties;
        bool matches;
    };
    const Case cases[] = {
        {&anySize, MakeVideo(kI420, 1920, 1080), true},
        {&anySize, MakeVideo(kI420, 4, 2, {1, 1}), true},
        {&anySize, MakeVideo(FourCharCode("UYVY"), 4, 2), false},
        {&ntsc, MakeVideo(kI420, 720, 486, {2997, 100}), true},
        {&ntsc, MakeVideo(kI420, 720, 486, {30, 1}), false},
        {&sized, MakeVideo(kI420, 720, 486), true},
        {&sized, MakeVideo(kI420, 720, 480), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Map::Matches(c.row->input, c.properties), c.matches)
            << c.properties->GetWidth() << "x" << c.properties->GetHeight();
    EXPECT_TRUE(Map::Matches(anySize.output, nullptr)) << "an all-zero configuration matches nothing set";
    EXPECT_FALSE(Map::Matches(anySize.input, nullptr));
}

TEST(CVideoFilterTest, TableDrivesEvaluationAndFormatLists) {
    RObject<TableFilter> filter(new TableFilter());
    EXPECT_EQ(filter->Evaluate(MakeVideo(kI420, 8, 8)), 128);
    EXPECT_EQ(filter->Evaluate(MakeVideo(FourCharCode("YV12"), 8, 8, {30, 1})), 0);
    EXPECT_EQ(filter->Evaluate(nullptr), 0);
    EXPECT_TRUE(Values(filter->GetInputFormats()).empty()) << "no input formats before an output is set";

    ASSERT_EQ(filter->SetInputProperties(MakeVideo(kI420, 8, 8)), 0);
    EXPECT_EQ(Values(filter->GetOutputFormats()),
              (std::vector<unsigned int>{FourCharCode("UYVY"), FourCharCode("v210")}));
    ASSERT_EQ(filter->Begin(), 0);
    EXPECT_EQ(filter->GetOutputFormat(), FourCharCode("UYVY"));
}

TEST(CVideoFilterTest, ListEvaluationFollowsFormatAliases) {
    RObject<ListFilter> filter(new ListFilter());
    EXPECT_EQ(filter->Evaluate(MakeVideo(kI420, 8, 8)), 128);
    // A 9-bit variant whose category is I420.
    EXPECT_EQ(filter->Evaluate(MakeVideo(FourCharCode("I09L"), 8, 8)), 128);
    EXPECT_EQ(filter->Evaluate(MakeVideo(FourCharCode("UYVY"), 8, 8)), 0);
    // An alias whose canonical format is listed.
    const unsigned int canonical = VideoFormat::GetCanonicalFormat(FourCharCode("2vuy"));
    ASSERT_NE(canonical, 0u);
    ASSERT_NE(canonical, FourCharCode("2vuy"));
    EXPECT_EQ(filter->Evaluate(MakeVideo(FourCharCode("2vuy"), 8, 8)), 0);
    filter->inputs = {canonical};
    EXPECT_EQ(filter->Evaluate(MakeVideo(FourCharCode("2vuy"), 8, 8)), 128);
    EXPECT_TRUE(Values(filter->GetOutputFormats()).empty());
}

TEST(CVideoFilterTest, OutputQueueHoldsSixtyFourSamples) {
    RObject<ListFilter> filter(new ListFilter());
    RObject<CVideoSample> sample(new CVideoSample(nullptr));
    EXPECT_EQ(filter->EnqueueOutputSample(nullptr), RESULT_NULL_POINTER);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(filter->EnqueueOutputSample(sample), 0);
    EXPECT_EQ(filter->EnqueueOutputSample(sample), RESULT_ARRAY_FULL);
    EXPECT_EQ(filter->GetPendingOutputSamples(), 64);
    CVideoSample* out = nullptr;
    ASSERT_EQ(filter->ReadSample(out), 0);
    EXPECT_EQ(out, sample.ObjectPointer());
    out->Release();
    filter->Flush();
    EXPECT_EQ(filter->GetPendingOutputSamples(), 0);
    EXPECT_EQ(sample->GetReferenceCount(), 1) << "flushed samples are released";
}

TEST(CVideoFilterTest, BlackSamplesByFormat) {
    RObject<CVideoSamplePool> pool(new CVideoSamplePool());
    CVideoSample* sample = nullptr;
    ASSERT_EQ(CVideoFilter::GetBlackSampleFromPool(pool, MakeVideo(kI420, 4, 2), sample), 0);
    EXPECT_EQ(Bytes(sample), (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 128, 128}));
    EXPECT_EQ(sample->GetTime(), CVideoFilter::UnsetTime);
    EXPECT_EQ(sample->GetDuration(), MakeVideo(kI420, 4, 2)->GetFrameDuration());
    sample->Release();

    RObject<CVideoSamplePool> uyvyPool(new CVideoSamplePool());
    ASSERT_EQ(CVideoFilter::GetBlackSampleFromPool(uyvyPool, MakeVideo(FourCharCode("UYVY"), 4, 2), sample),
              0);
    const std::vector<unsigned char> uyvy = Bytes(sample);
    ASSERT_EQ(uyvy.size(), 16u);
    for (size_t i = 0; i < uyvy.size(); ++i)
        EXPECT_EQ(uyvy[i], i % 2 == 0 ? 0x80 : 0x00) << i;
    sample->Release();

    RObject<CVideoSamplePool> bgraPool(new CVideoSamplePool());
    ASSERT_EQ(CVideoFilter::GetBlackSampleFromPool(bgraPool, MakeVideo(FourCharCode("BGRA"), 3, 2), sample),
              0);
    for (unsigned char byte : Bytes(sample))
        EXPECT_EQ(byte, 0);
    sample->Release();

    EXPECT_EQ(CVideoFilter::GetBlackSampleFromPool(nullptr, MakeVideo(kI420, 4, 2), sample),
              RESULT_ARGUMENT_NULL);
    EXPECT_EQ(sample, nullptr);
}

TEST(CVideoFilterTest, SizedSamplesReuseTheirBuffer) {
    RObject<CVideoSamplePool> pool(new CVideoSamplePool());
    RObject<CVideoProperties> properties = MakeVideo(FourCharCode("avc1"), 16, 16);
    CVideoSample* sample = nullptr;
    ASSERT_EQ(CVideoFilter::GetVideoSampleFromPool(pool, properties, 8192, sample), 0);
    CMediaSampleDataReference* first = sample->GetDataReference();
    first->Release();
    sample->Release(); // back to the pool with its buffer
    ASSERT_EQ(CVideoFilter::GetVideoSampleFromPool(pool, properties, 4096, sample), 0);
    RObject<CMediaSampleDataReference> second(sample->GetDataReference());
    EXPECT_EQ(second.ObjectPointer(), first);
    EXPECT_EQ(second->GetLength(), 4096);
    EXPECT_EQ(sample->GetTime(), CVideoFilter::UnsetTime);
    sample->Release();
    EXPECT_EQ(CVideoFilter::GetVideoSampleFromPool(pool, properties, -1, sample),
              RESULT_ARGUMENT_OUT_OF_RANGE);

    // Surface-backed properties have no linear form: refused, never a sample without data.
    RObject<CVideoProperties> surfaces = MakeVideo(FourCharCode("avc1"), 16, 16);
    RObject<CGraphicsContextExtension> extension(new CGraphicsContextExtension(nullptr));
    surfaces->AddExtension(extension);
    RObject<CVideoSamplePool> fresh(new CVideoSamplePool());
    EXPECT_EQ(CVideoFilter::GetVideoSampleFromPool(fresh, surfaces, 64, sample), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(sample, nullptr);
}

TEST(CVideoFilterTest, SamplePlanes) {
    unsigned char data[8 * 4 * 3];
    unsigned char* planes[3] = {};
    int strides[3] = {};
    struct Case {
        const char* format;
        std::ptrdiff_t second;
        std::ptrdiff_t third;
        int chromaStride;
    };
    const Case cases[] = {
        {"I420", 32, 40, 4}, {"YV12", 40, 32, 4}, {"I422", 32, 48, 4}, {"I444", 32, 64, 8},
        {"NV12", 32, 48, 8}, {"YVU9", 34, 32, 2}, {"I411", 32, 40, 2},
    };
    for (const Case& c : cases) {
        const uint32_t format = (uint32_t(uint8_t(c.format[0])) << 24) |
                                (uint32_t(uint8_t(c.format[1])) << 16) |
                                (uint32_t(uint8_t(c.format[2])) << 8) | uint8_t(c.format[3]);
        ASSERT_EQ(CVideoFilter::GetSamplePlanes(data, format, 8, 4, planes, strides), 0) << c.format;
        EXPECT_EQ(planes[0], data) << c.format;
        EXPECT_EQ(planes[1] - data, c.second) << c.format;
        EXPECT_EQ(planes[2] - data, c.third) << c.format;
        EXPECT_EQ(strides[0], 8) << c.format;
        EXPECT_EQ(strides[1], c.chromaStride) << c.format;
        EXPECT_EQ(strides[2], c.chromaStride) << c.format;
    }
    EXPECT_EQ(CVideoFilter::GetSamplePlanes(data, FourCharCode("UYVY"), 8, 4, planes, strides),
              RESULT_FORMAT_ERROR);
}

TEST(CVideoFilterTest, MetadataFollowsFramesThroughReordering) {
    RObject<ListFilter> filter(new ListFilter());
    const uint32_t frameType[3] = {FourCharCode("fr0 "), FourCharCode("fr1 "), FourCharCode("fr2 ")};
    const uint32_t displayType[3] = {FourCharCode("dp0 "), FourCharCode("dp1 "), FourCharCode("dp2 ")};
    int ids[3] = {};
    for (int i = 0; i < 3; ++i) {
        RObject<CVideoSample> input(new CVideoSample(i, 1000, 0));
        input->SetTime(1000 * i);
        input->SetFrameNumber(i);
        input->SetMetadata(MakeMetadata({{frameType[i], false}, {displayType[i], true}}));
        ASSERT_EQ(filter->SplitAndEnqueueSampleMetadata(input, &ids[i]), 0);
        EXPECT_EQ(ids[i], i);
    }
    // The codec returns frame 2 first: it keeps its own frame-bound metadata but
    // receives the oldest display-ordered metadata.
    RObject<CVideoSample> output(new CVideoSample(nullptr));
    ASSERT_EQ(filter->DequeueAndMergeSampleMetadata(output, ids[2]), 0);
    EXPECT_EQ(output->GetTime(), 2000);
    EXPECT_EQ(output->GetFrameNumber(), 2);
    EXPECT_EQ(output->GetDuration(), 1000);
    RObject<CMetadata> metadata(output->GetMetadata());
    ASSERT_NE(metadata, nullptr);
    EXPECT_TRUE(metadata->ContainsElement(frameType[2]));
    EXPECT_TRUE(metadata->ContainsElement(displayType[0]));
    EXPECT_FALSE(metadata->ContainsElement(displayType[2]));
    EXPECT_FALSE(metadata->ContainsElement(frameType[0]));

    EXPECT_EQ(filter->DequeueAndMergeSampleMetadata(output, ids[2]), RESULT_UNEXPECTED)
        << "a record is used once";
    EXPECT_EQ(filter->DequeueAndMergeSampleMetadata(output, 5), RESULT_UNEXPECTED);
    EXPECT_EQ(filter->GetMetadataQueue()->GetDisplayOrderCount(), 2) << "an unknown id takes nothing";
    EXPECT_EQ(filter->DequeueAndMergeSampleMetadata(nullptr, ids[0]), RESULT_ARGUMENT_NULL);

    filter->Flush();
    int id = -1;
    RObject<CVideoSample> next(new CVideoSample(nullptr));
    ASSERT_EQ(filter->SplitAndEnqueueSampleMetadata(next, &id), 0);
    EXPECT_EQ(id, 0) << "ids start again after a flush";
}

TEST(CVideoFilterTest, CopySampleMetadataCopiesTheCollection) {
    RObject<ListFilter> filter(new ListFilter());
    RObject<CVideoSample> source(new CVideoSample(2, 333, 17));
    source->SetTime(4444);
    source->SetHint(3);
    source->SetTrim(9);
    source->SetFrameNumber(12);
    source->SetProperty("note", 5);
    RObject<CMetadata> metadata = MakeMetadata({{FourCharCode("fr0 "), false}});
    source->SetMetadata(metadata);
    RObject<CVideoSample> target(new CVideoSample(nullptr));
    ASSERT_EQ(filter->CopySampleMetadata(target, source), 0);
    EXPECT_EQ(target->GetTime(), 4444);
    EXPECT_EQ(target->GetHint(), 3);
    EXPECT_EQ(target->GetTrim(), 9);
    EXPECT_EQ(target->GetDuration(), 333);
    EXPECT_EQ(target->GetCompositionOffset(), 17);
    EXPECT_EQ(target->GetPictureType(), 2);
    EXPECT_EQ(target->GetFrameNumber(), 12);
    int note = 0;
    EXPECT_GE(target->GetProperty("note", note), 0);
    EXPECT_EQ(note, 5);
    RObject<CMetadata> copied(target->GetMetadata());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied.ObjectPointer(), metadata.ObjectPointer());
    EXPECT_TRUE(copied->ContainsElement(FourCharCode("fr0 ")));
    EXPECT_EQ(filter->CopySampleMetadata(nullptr, source), RESULT_ARGUMENT_NULL);
}

TEST(CVideoFilterTest, IntermediateBufferForAPicture) {
    RObject<ListFilter> filter(new ListFilter());
    CFixedLengthByteArray* array = nullptr;
    ASSERT_EQ(filter->CreateIntermediateBuffer(kI420, 64, 32, array), 0);
    EXPECT_EQ(array->GetLength(), 3072); // 64 × 32 × 1.5 rounded up to the next kilobyte
    array->Release();
}
