#include "Media/Filter/CFilter.h"
#include "Media/Filter/CVideoFilter.h"

#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr unsigned int kI420 = FourCharCode("I420");
constexpr unsigned int kUYVY = FourCharCode("UYVY");

RObject<CVideoProperties> MakeVideo(unsigned int format, int width, int height) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(Rational<int>(25, 1));
    return properties;
}

// A pass-through video filter that records the order of its hooks and refuses
// samples whose payload does not fit the negotiated picture.
class PassThroughFilter : public CVideoFilter {
public:
    std::vector<std::string> calls;
    std::vector<unsigned int> outputFormats{kI420, kUYVY};

    CValueList<unsigned int>* GetInputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(kI420);
        return list;
    }
    CValueList<unsigned int>* GetOutputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        for (unsigned int format : outputFormats)
            list->AddValue(format);
        return list;
    }
    int CoreBegin() override {
        calls.push_back("begin");
        return 7; // positive results count as success
    }
    int CoreEnd() override {
        calls.push_back("end");
        return 3;
    }
    void Drain() override { calls.push_back("drain"); }
    int CoreWriteSample(CVideoSample* sample) override {
        calls.push_back("write");
        RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
        if (reference == nullptr || reference->GetLength() != inputProperties->GetSampleLength())
            return RESULT_FORMAT_ERROR;
        CVideoSample* output = nullptr;
        int result = GetOutputSample(output);
        if (result < 0) return result;
        result = CopySampleMetadata(output, sample);
        if (result >= 0) result = EnqueueOutputSample(output);
        output->Release();
        return result < 0 ? result : 5;
    }
};

RObject<CVideoSample> MakeInput(const CVideoProperties* properties, int64_t time) {
    CVideoSample* sample = nullptr;
    CVideoSamplePool* pool = new CVideoSamplePool();
    EXPECT_EQ(CVideoFilter::GetVideoSampleFromPool(pool, properties, sample), 0);
    pool->Release();
    sample->SetTime(time);
    return RObject<CVideoSample>(sample);
}

class NullContext : public CGraphicsContext {
public:
    NullContext() : CGraphicsContext(FourCharCode("null")) {}
    int CreateSurface(const CVideoProperties*, CGraphicsSurface*& surface) override {
        surface = nullptr;
        return RESULT_NOT_SUPPORTED;
    }
};

} // namespace

TEST(CFilterTest, BeginNeedsInputPropertiesAndAnOutputFormat) {
    RObject<PassThroughFilter> filter(new PassThroughFilter());
    EXPECT_EQ(filter->Begin(), RESULT_FILTER_NO_INPUT_PROPERTIES);
    EXPECT_EQ(filter->calls, (std::vector<std::string>{"end"})) << "Begin ends first, never begins the core";

    filter->outputFormats.clear();
    ASSERT_EQ(filter->SetInputProperties(MakeVideo(kI420, 4, 2)), 0);
    EXPECT_EQ(filter->Begin(), RESULT_FILTER_NO_OUTPUT_FORMAT);
    EXPECT_EQ(filter->GetOutputFormat(), 0u);
}

TEST(CFilterTest, InputPropertiesAreCheckedAndCopied) {
    RObject<PassThroughFilter> filter(new PassThroughFilter());
    EXPECT_EQ(filter->SetInputProperties(nullptr), RESULT_FORMAT_ERROR);
    EXPECT_EQ(filter->SetInputProperties(MakeVideo(kUYVY, 4, 2)), RESULT_FORMAT_ERROR);
    EXPECT_EQ(filter->GetInputFormat(), 0u);

    RObject<CVideoProperties> properties = MakeVideo(kI420, 4, 2);
    ASSERT_EQ(filter->SetInputProperties(properties), 0);
    properties->SetWidth(640); // the filter holds its own copy
    EXPECT_EQ(filter->GetInputProperties()->GetWidth(), 4);
    EXPECT_NE(filter->GetInputProperties(), properties.ObjectPointer());
    // A refused replacement leaves the accepted properties alone.
    EXPECT_EQ(filter->SetInputProperties(MakeVideo(kUYVY, 8, 8)), RESULT_FORMAT_ERROR);
    EXPECT_EQ(filter->GetInputFormat(), kI420);
}

TEST(CFilterTest, OutputFormatNegotiation) {
    RObject<PassThroughFilter> filter(new PassThroughFilter());
    RObject<CVideoProperties> input = MakeVideo(kI420, 4, 2);
    input->SetBitRate(123456);
    RObject<CGraphicsContextExtension> foreign(new CGraphicsContextExtension(nullptr));
    input->AddExtension(foreign);
    ASSERT_EQ(filter->SetInputProperties(input), 0);

    RObject<NullContext> context(new NullContext());
    filter->SetGraphicsContext(context);
    EXPECT_EQ(context->GetReferenceCount(), 2);
    RObject<CGraphicsContext> held(filter->GetGraphicsContext());
    EXPECT_EQ(held.ObjectPointer(), context.ObjectPointer());

    EXPECT_EQ(filter->SetOutputFormat(FourCharCode("BGRA")), RESULT_FORMAT_ERROR);
    EXPECT_EQ(filter->GetOutputFormat(), 0u);
    ASSERT_EQ(filter->SetOutputFormat(kUYVY), 0);
    EXPECT_EQ(filter->SetOutputFormat(FourCharCode("BGRA")), RESULT_FORMAT_ERROR);
    EXPECT_EQ(filter->GetOutputFormat(), kUYVY) << "a refused format keeps the previous output";

    const CVideoProperties* output = filter->GetOutputProperties();
    EXPECT_EQ(output->GetWidth(), 4);
    EXPECT_EQ(output->GetBitRate(), 0);
    ASSERT_EQ(output->GetExtensionCount(), 1) << "only the filter's graphics context travels";
    RObject<CGraphicsContextExtension> extension(output->GetExtension<CGraphicsContextExtension>());
    ASSERT_NE(extension, nullptr);
    RObject<CGraphicsContext> carried(extension->GetContext());
    EXPECT_EQ(carried.ObjectPointer(), context.ObjectPointer());

    // Begin keeps a format set earlier instead of picking the first of the list.
    EXPECT_EQ(filter->Begin(), 0);
    EXPECT_EQ(filter->GetOutputFormat(), kUYVY);
    filter->SetGraphicsContext(nullptr);
    EXPECT_EQ(RObject<CGraphicsContext>(filter->GetGraphicsContext()), nullptr);
}

TEST(CFilterTest, StepProtocolWithDrain) {
    RObject<PassThroughFilter> filter(new PassThroughFilter());
    RObject<CVideoProperties> input = MakeVideo(kI420, 4, 2);
    ASSERT_EQ(filter->SetInputProperties(input), 0);
    ASSERT_EQ(filter->Begin(), 0) << "a positive CoreBegin result is success";
    EXPECT_EQ(filter->GetOutputFormat(), kI420) << "the first listed format is chosen";

    CVideoSample* out = reinterpret_cast<CVideoSample*>(0x1);
    EXPECT_EQ(filter->ReadSample(out), 1);
    EXPECT_EQ(out, nullptr) << "an idle filter yields nothing";

    for (int64_t time : {0, 400000}) {
        RObject<CVideoSample> sample = MakeInput(input, time);
        ASSERT_EQ(filter->WriteSample(sample), 0) << "positive CoreWriteSample results become 0";
        ASSERT_EQ(filter->ReadSample(out), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetTime(), time);
        out->Release();
        EXPECT_EQ(filter->ReadSample(out), 1);
    }

    // Two samples queued, then the end of the input.
    RObject<CVideoSample> late = MakeInput(input, 800000);
    ASSERT_EQ(filter->WriteSample(late), 0);
    ASSERT_EQ(filter->WriteSample(late), 0);
    EXPECT_EQ(filter->WriteSample(nullptr), 0);
    EXPECT_EQ(filter->WriteSample(nullptr), 0);
    EXPECT_TRUE(filter->IsDraining());
    EXPECT_EQ(filter->WriteSample(late), RESULT_FILTER_DRAINING);
    int drains = 0;
    for (const std::string& call : filter->calls)
        drains += call == "drain";
    EXPECT_EQ(drains, 1);

    int read = 0;
    while (filter->ReadSample(out) == 0) {
        ++read;
        out->Release();
    }
    EXPECT_EQ(read, 2);
    EXPECT_FALSE(filter->IsDraining());
    EXPECT_EQ(filter->WriteSample(late), 0) << "after the drain the filter takes samples again";
    EXPECT_EQ(filter->End(), 0) << "a positive CoreEnd result is success";
    EXPECT_EQ(filter->GetPendingOutputSamples(), 0);
    EXPECT_EQ(filter->calls.back(), "end");
}

TEST(CFilterTest, BadInputAndOutOfOrderCalls) {
    RObject<PassThroughFilter> filter(new PassThroughFilter());
    // End without Begin stops the core harmlessly.
    EXPECT_EQ(filter->End(), 0);
    RObject<CVideoProperties> input = MakeVideo(kI420, 4, 2);
    ASSERT_EQ(filter->SetInputProperties(input), 0);
    ASSERT_EQ(filter->Begin(), 0);

    // A drain before any input completes at once.
    EXPECT_EQ(filter->WriteSample(nullptr), 0);
    CVideoSample* out = nullptr;
    EXPECT_EQ(filter->ReadSample(out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(filter->IsDraining());

    // A sample whose picture does not match the negotiated input is refused, and nothing is queued.
    RObject<CVideoSample> wrong = MakeInput(MakeVideo(kI420, 16, 16), 0);
    EXPECT_EQ(filter->WriteSample(wrong), RESULT_FORMAT_ERROR);
    EXPECT_EQ(filter->GetPendingOutputSamples(), 0);
}

TEST(CFilterTest, RestartDropsQueuedOutputAndStopsTheCoreFirst) {
    RObject<PassThroughFilter> filter(new PassThroughFilter());
    RObject<CVideoProperties> input = MakeVideo(kI420, 4, 2);
    ASSERT_EQ(filter->SetInputProperties(input), 0);
    ASSERT_EQ(filter->Begin(), 0);
    ASSERT_EQ(filter->WriteSample(MakeInput(input, 0)), 0);
    ASSERT_EQ(filter->GetPendingOutputSamples(), 1);
    filter->calls.clear();
    ASSERT_EQ(filter->Begin(), 0);
    EXPECT_EQ(filter->calls, (std::vector<std::string>{"end", "begin"}));
    EXPECT_EQ(filter->GetPendingOutputSamples(), 0);
}

TEST(CFilterTest, TemplateHooksAcceptNothing) {
    RObject<CSubtitleFilter> subtitles(new CSubtitleFilter());
    RObject<CSubtitleSample> sample(new CSubtitleSample(10));
    EXPECT_EQ(subtitles->WriteSample(sample), RESULT_NOT_IMPLEMENTED);
    CSubtitleSample* out = nullptr;
    EXPECT_EQ(subtitles->ReadSample(out), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(subtitles->Begin(), RESULT_FILTER_NO_INPUT_PROPERTIES);
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    EXPECT_EQ(subtitles->SetInputProperties(properties), RESULT_FORMAT_ERROR) << "no input formats listed";
    EXPECT_FALSE(subtitles->ChangesTemporalOrder());

    RObject<CMetadataFilter> metadata(new CMetadataFilter());
    EXPECT_EQ(metadata->GetOutputFormat(), 0u);
    EXPECT_EQ(metadata->SetOutputFormat(kI420), RESULT_FORMAT_ERROR);
    EXPECT_EQ(metadata->End(), 0);
}

TEST(CFilterTest, IntermediateBuffersArePooledPerKilobyteStep) {
    RObject<CMetadataFilter> filter(new CMetadataFilter());
    struct Case {
        int request;
        int length;
    };
    std::vector<CFixedLengthByteArray*> arrays;
    for (Case c : {Case{1000, 1024}, Case{1024, 1024}, Case{1025, 2048}, Case{0, 0}}) {
        CFixedLengthByteArray* array = nullptr;
        ASSERT_EQ(filter->CreateIntermediateBuffer(c.request, array), 0) << c.request;
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->GetLength(), c.length) << c.request;
        arrays.push_back(array);
    }
    EXPECT_EQ(arrays[0]->GetPool(), arrays[1]->GetPool());
    EXPECT_NE(arrays[0]->GetPool(), arrays[2]->GetPool());

    // A released array is handed out again by its pool.
    CFixedLengthByteArray* first = arrays[0];
    first->Release();
    CFixedLengthByteArray* again = nullptr;
    ASSERT_EQ(filter->CreateIntermediateBuffer(900, again), 0);
    EXPECT_EQ(again, first);
    again->Release();
    for (size_t i = 1; i < arrays.size(); ++i)
        arrays[i]->Release();

    CFixedLengthByteArray* bad = nullptr;
    EXPECT_EQ(filter->CreateIntermediateBuffer(-1, bad), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(filter->CreateIntermediateBuffer(0x7FFFFFFF, bad), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(bad, nullptr);
}
