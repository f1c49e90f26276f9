#include "Media/Filter/CAudioFilter.h"

#include "Media/Audio/AudioFormat.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CMetadataElement.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr unsigned int kFloat = FourCharCode("fl32");
constexpr unsigned int kShort = FourCharCode("sowt");

class TestElement : public CMetadataElement {
public:
    explicit TestElement(uint32_t type) : CMetadataElement(type) {}
    int GetLength() override { return 0; }
};

RObject<CAudioProperties> MakeAudio(unsigned int format, int channels) {
    RObject<CAudioProperties> properties(new CAudioProperties());
    properties->SetFormat(format);
    properties->SetChannels(channels);
    return properties;
}

// Multiplies float samples by a gain, one output per input, and keeps the
// metadata of its inputs.
class GainFilter : public CAudioFilter {
public:
    float gain = 2.0f;
    std::vector<unsigned int> inputs{kFloat};
    CValueList<unsigned int>* GetInputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        for (unsigned int format : inputs)
            list->AddValue(format);
        return list;
    }
    CValueList<unsigned int>* GetOutputFormats() const override { return GetInputFormats(); }
    int CoreWriteSample(CAudioSample* input) override {
        RObject<CMediaSampleDataReference> reference(input->GetDataReference());
        if (reference == nullptr) return RESULT_NULL_POINTER;
        const int channels = inputProperties->GetChannels();
        const int frameBytes = channels * static_cast<int>(sizeof(float));
        if (reference->GetLength() % frameBytes != 0) return RESULT_FORMAT_ERROR;
        int result = EnqueueSampleMetadata(input);
        if (result < 0) return result;
        const int frames = reference->GetLength() / frameBytes;
        CAudioSample* output = nullptr;
        result = GetOutputSample(frames, 1, output);
        if (result < 0) return result;
        {
            RObject<CLockedDataReference> in(new CLockedDataReference(reference));
            RObject<CMediaSampleDataReference> outReference(output->GetDataReference());
            RObject<CLockedDataReference> out(new CLockedDataReference(outReference));
            const int count = frames * channels;
            for (int i = 0; i < count; ++i) {
                float value;
                std::memcpy(&value, in->GetData() + 4 * i, 4);
                value *= gain;
                std::memcpy(out->GetData() + 4 * i, &value, 4);
            }
        }
        result = DequeueSampleMetadata(output);
        if (result >= 0) result = EnqueueOutputSample(output);
        output->Release();
        return result;
    }
};

RObject<CAudioSample> MakeFloatSample(const std::vector<float>& values, int64_t time) {
    RObject<CAudioSamplePool> pool(new CAudioSamplePool());
    CAudioSample* sample = nullptr;
    EXPECT_EQ(CAudioFilter::GetAudioSampleFromPool(pool, static_cast<int>(values.size()), 1,
                                                   static_cast<int>(values.size() * 4), sample),
              0);
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    reference->Lock();
    std::memcpy(reference->GetData(), values.data(), values.size() * 4);
    reference->Unlock();
    sample->SetTime(time);
    return RObject<CAudioSample>(sample);
}

std::vector<unsigned char> Bytes(CAudioSample* sample) {
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    RObject<CLockedDataReference> locked(new CLockedDataReference(reference));
    const unsigned char* data = locked->GetData();
    return std::vector<unsigned char>(data, data + locked->GetLength());
}

} // namespace

TEST(CAudioFilterTest, GainFilterStepsAndDrains) {
    RObject<GainFilter> filter(new GainFilter());
    ASSERT_EQ(filter->SetInputProperties(MakeAudio(kShort, 1)), RESULT_FORMAT_ERROR);
    ASSERT_EQ(filter->SetInputProperties(MakeAudio(kFloat, 1)), 0);
    ASSERT_EQ(filter->Begin(), 0);
    EXPECT_EQ(filter->GetOutputFormat(), kFloat);

    ASSERT_EQ(filter->WriteSample(MakeFloatSample({0.5f, -1.0f}, 960)), 0);
    CAudioSample* out = nullptr;
    ASSERT_EQ(filter->ReadSample(out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetTime(), 960);
    EXPECT_EQ(out->GetPackets(), 2);
    float values[2];
    const std::vector<unsigned char> bytes = Bytes(out);
    ASSERT_EQ(bytes.size(), 8u);
    std::memcpy(values, bytes.data(), 8);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], -2.0f);
    out->Release();

    // A packet that is not whole frames of the negotiated layout is refused.
    ASSERT_EQ(filter->SetInputProperties(MakeAudio(kFloat, 2)), 0);
    EXPECT_EQ(filter->WriteSample(MakeFloatSample({1.0f, 2.0f, 3.0f}, 0)), RESULT_FORMAT_ERROR);

    ASSERT_EQ(filter->WriteSample(MakeFloatSample({1.0f, 2.0f}, 1920)), 0);
    ASSERT_EQ(filter->WriteSample(nullptr), 0);
    EXPECT_EQ(filter->WriteSample(MakeFloatSample({1.0f, 2.0f}, 0)), RESULT_FILTER_DRAINING);
    ASSERT_EQ(filter->ReadSample(out), 0);
    EXPECT_EQ(out->GetTime(), 1920);
    out->Release();
    EXPECT_EQ(filter->ReadSample(out), 1);
    EXPECT_EQ(filter->WriteSample(MakeFloatSample({1.0f, 2.0f}, 0)), 0);
    EXPECT_EQ(filter->End(), 0);
    EXPECT_EQ(filter->GetPendingOutputSamples(), 0);
    EXPECT_EQ(filter->GetPendingSampleMetadata(), 0);
}

TEST(CAudioFilterTest, MetadataOfManyInputsGoesToOneOutput) {
    RObject<GainFilter> filter(new GainFilter());
    std::vector<RObject<CAudioSample>> inputs;
    for (int i = 0; i < 3; ++i) {
        RObject<CAudioSample> input(new CAudioSample(1024, 1));
        input->SetTime(1024 * i);
        input->SetHint(10 + i);
        RObject<CMetadata> metadata(new CMetadata());
        RObject<TestElement> element(new TestElement(FourCharCode("el0 ") + i));
        metadata->AddElement(element);
        input->SetMetadata(metadata);
        ASSERT_EQ(filter->EnqueueSampleMetadata(input), 0);
        inputs.push_back(input);
    }
    RObject<CAudioSample> output(new CAudioSample(nullptr));
    ASSERT_EQ(filter->DequeueSampleMetadata(output), 0);
    EXPECT_EQ(output->GetTime(), 0);
    EXPECT_EQ(output->GetHint(), 10);
    RObject<CMetadata> merged(output->GetMetadata());
    ASSERT_NE(merged, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(merged->ContainsElement(FourCharCode("el0 ") + i)) << i;
    // The first input's own collection is not changed by the merge.
    RObject<CMetadata> first(inputs[0]->GetMetadata());
    EXPECT_EQ(first->GetElementCount(), 1);

    RObject<CAudioSample> later(new CAudioSample(nullptr));
    later->SetTime(77);
    EXPECT_EQ(filter->DequeueSampleMetadata(later), 1);
    EXPECT_EQ(later->GetTime(), 77);
    EXPECT_EQ(filter->EnqueueSampleMetadata(nullptr), RESULT_NULL_POINTER);
    EXPECT_EQ(filter->DequeueSampleMetadata(nullptr), RESULT_NULL_POINTER);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(filter->EnqueueSampleMetadata(inputs[0]), 0);
    EXPECT_EQ(filter->EnqueueSampleMetadata(inputs[0]), RESULT_ARRAY_FULL);
    filter->Flush();
    EXPECT_EQ(filter->GetPendingSampleMetadata(), 0);
}

TEST(CAudioFilterTest, PooledSamples) {
    RObject<CAudioSamplePool> pool(new CAudioSamplePool());
    CAudioSample* sample = nullptr;
    ASSERT_EQ(CAudioFilter::GetSilentSampleFromPool(pool, 1024, 2, kShort, sample), 0);
    EXPECT_EQ(sample->GetPackets(), 1024);
    EXPECT_EQ(sample->GetFrames(), 1);
    const std::vector<unsigned char> silence = Bytes(sample);
    EXPECT_EQ(silence, std::vector<unsigned char>(4096, 0));
    sample->Release();

    RObject<CAudioSamplePool> reuse(new CAudioSamplePool());
    ASSERT_EQ(CAudioFilter::GetAudioSampleFromPool(reuse, 2, 1, 8192, sample), 0);
    CMediaSampleDataReference* first = sample->GetDataReference();
    first->Release();
    sample->SetTime(555);
    sample->Release();
    ASSERT_EQ(CAudioFilter::GetAudioSampleFromPool(reuse, 4, 2, 4096, sample), 0);
    RObject<CMediaSampleDataReference> second(sample->GetDataReference());
    EXPECT_EQ(second.ObjectPointer(), first) << "the buffer is kept while the request fits";
    EXPECT_EQ(second->GetLength(), 4096);
    EXPECT_EQ(sample->GetPackets(), 4);
    EXPECT_EQ(sample->GetFrames(), 2);
    sample->Release();

    struct Case {
        CAudioSamplePool* pool;
        int packets, frames, channels;
        int result;
    };
    const Case cases[] = {
        {nullptr, 1, 1, 1, RESULT_ARGUMENT_NULL},
        {pool, 0x10000, 0x10000, 2, RESULT_ARGUMENT_OUT_OF_RANGE},
        {pool, -4, 1, 2, RESULT_ARGUMENT_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            CAudioFilter::GetAudioSampleFromPool(c.pool, c.packets, c.frames, c.channels, kShort, sample),
            c.result);
        EXPECT_EQ(sample, nullptr);
    }
    ASSERT_EQ(CAudioFilter::GetAudioSampleFromPool(pool, 10, 1, 2, kShort, sample), 0);
    EXPECT_EQ(Bytes(sample).size(), 40u);
    sample->Release();
}

TEST(CAudioFilterTest, EvaluationFollowsFormatCategories) {
    RObject<GainFilter> filter(new GainFilter());
    EXPECT_EQ(filter->Evaluate(nullptr), 0);
    EXPECT_EQ(filter->Evaluate(MakeAudio(kFloat, 2)), 128);
    EXPECT_EQ(filter->Evaluate(MakeAudio(kShort, 2)), 0);
    // A filter that lists a category takes every format of it.
    const unsigned int category = AudioFormat::GetCategoricalFormat(kShort);
    ASSERT_NE(category, 0u);
    filter->inputs = {category};
    EXPECT_EQ(filter->Evaluate(MakeAudio(kShort, 2)), 128);
    EXPECT_EQ(filter->Evaluate(MakeAudio(FourCharCode("f32b"), 2)), 128);
}
