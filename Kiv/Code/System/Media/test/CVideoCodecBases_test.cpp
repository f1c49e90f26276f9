#include "Media/CInterlacedMetadata.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr unsigned int kI420 = FourCharCode("I420");
constexpr unsigned int kCoded = FourCharCode("jpeg");

RObject<CVideoProperties> MakeVideo(unsigned int format, int width, int height) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(Rational<int>{25, 1});
    return properties;
}

CValueList<unsigned int>* ListOf(unsigned int format) {
    auto* list = new CValueList<unsigned int>();
    list->AddValue(format);
    return list;
}

// A frame with a real payload, as a reader would hand it over.
RObject<CVideoSample> MakeFrame(const CVideoProperties* properties, int64_t time) {
    CVideoSample* frame = nullptr;
    CVideoSamplePool pool;
    EXPECT_EQ(CVideoFilter::GetBlackSampleFromPool(&pool, properties, frame), 0);
    RObject<CVideoSample> copy(new CVideoSample(frame));
    frame->Release();
    copy->SetTime(time);
    return copy;
}

std::vector<unsigned char> BytesOf(CVideoSample* sample) {
    std::unique_ptr<CLockedDataReference> locked(sample->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr) return {};
    return std::vector<unsigned char>(locked->GetData(), locked->GetData() + locked->GetLength());
}

// Encodes one frame per input at once and remembers what it was given.
class CountingCompressor : public CVideoCompressor {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kI420); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kCoded); }

    using CVideoCompressor::Compress;
    int Compress(CVideoSample* input, CVideoSample*& output) override {
        ReleaseReference(output);
        output = nullptr;
        ++frames;
        inputs.push_back(BytesOf(input));
        const int result = GetOutputSample(output);
        if (result < 0) return result;
        output->SetTime(input->GetTime());
        return 0;
    }

    int frames = 0;
    std::vector<std::vector<unsigned char>> inputs;
};

// Holds two frames back, as a reordering encoder does, and hands them out on
// null inputs through the pending protocol.
class DelayingCompressor : public CVideoCompressor {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kI420); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kCoded); }

    using CVideoCompressor::Compress;
    int Compress(CVideoSample* input, int, CVideoSample*& output, int&, int& pending) override {
        output = nullptr;
        if (input != nullptr && pending >= 0) held.emplace_back(AddReference(input));
        if (input != nullptr && held.size() <= 2) {
            pending = 0;
            return 1;
        }
        if (held.empty()) {
            pending = 0;
            return 1;
        }
        output = held.front().SafeAcquire();
        held.erase(held.begin());
        pending = held.empty() || input != nullptr ? 0 : PendingMore;
        return 0;
    }

    std::vector<RObject<CVideoSample>> held;
};

// Holds every frame back until the end of the stream, as a look-ahead
// encoder with a long window does; can fail after a number of drained frames.
class HoardingCompressor : public CVideoCompressor {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kI420); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kCoded); }

    using CVideoCompressor::Compress;
    int Compress(CVideoSample* input, int, CVideoSample*& output, int&, int& pending) override {
        output = nullptr;
        pending = 0;
        if (input != nullptr) {
            held.emplace_back(AddReference(input));
            return 1;
        }
        if (held.empty()) return 1;
        if (failAfter-- == 0) return RESULT_UNEXPECTED;
        output = held.front().SafeAcquire();
        held.erase(held.begin());
        pending = held.empty() ? 0 : PendingMore;
        return 0;
    }

    std::vector<RObject<CVideoSample>> held;
    int failAfter = -1;
};

// Delivers its outputs itself (an asynchronous codec): every input is queued
// twice, as if the codec produced two pictures of it.
class QueueingCompressor : public CVideoCompressor {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kI420); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kCoded); }
    int CoreWriteSample(CVideoSample* sample) override {
        ++writes;
        for (int i = 0; i < copies; ++i) {
            RObject<CVideoSample> copy(new CVideoSample(sample));
            copy->SetFrameNumber(next++);
            const int result = EnqueueOutputSample(copy);
            if (result < 0) return result;
        }
        return 0;
    }
    int copies = 2;
    int writes = 0;
    int next = 0;
};

// Implements no step at all.
class EmptyCompressor : public CVideoCompressor {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kI420); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kCoded); }
};

template <typename Filter> void Start(Filter& filter, const CVideoProperties* properties) {
    ASSERT_EQ(filter.SetInputProperties(properties), 0);
    ASSERT_EQ(filter.Begin(), 0);
}

std::vector<RObject<CVideoSample>> ReadAll(CVideoFilter& filter) {
    std::vector<RObject<CVideoSample>> out;
    for (int guard = 0; guard < 200; ++guard) {
        CVideoSample* sample = nullptr;
        const int result = filter.ReadSample(sample);
        EXPECT_GE(result, 0);
        if (result != 0) break;
        out.emplace_back(sample);
    }
    return out;
}

TEST(CVideoCompressor, OneFramePerInputThroughTheFilterInterface) {
    CountingCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    EXPECT_TRUE(compressor.ChangesTemporalOrder());
    EXPECT_EQ(compressor.GetOutputFormat(), kCoded);

    for (int64_t time : {0, 400000, 800000})
        ASSERT_EQ(compressor.WriteSample(MakeFrame(properties, time)), 0);
    EXPECT_EQ(compressor.WriteSample(nullptr), 0);
    auto out = ReadAll(compressor);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0]->GetTime(), 0);
    EXPECT_EQ(out[2]->GetTime(), 800000);
    EXPECT_EQ(compressor.frames, 3);
    // The drain is over: samples are accepted again.
    EXPECT_FALSE(compressor.IsDraining());
    EXPECT_EQ(compressor.WriteSample(MakeFrame(properties, 0)), 0);
    EXPECT_EQ(compressor.End(), 0);
}

TEST(CVideoCompressor, EmptyFrameIsEncodedAsBlackOfTheInputSize) {
    CountingCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    RObject<CVideoSample> empty(new CVideoSample(0, 400000, 0));
    empty->SetTime(123456);
    ASSERT_EQ(compressor.WriteSample(empty), 0);
    ASSERT_EQ(compressor.frames, 1);
    const std::vector<unsigned char> black = {0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 128, 128};
    ASSERT_GE(compressor.inputs[0].size(), black.size());
    EXPECT_EQ(std::vector<unsigned char>(compressor.inputs[0].begin(), compressor.inputs[0].begin() + 12),
              black);
    CVideoSample* out = nullptr;
    ASSERT_EQ(compressor.ReadSample(out), 0);
    RObject<CVideoSample> held(out);
    // The black frame stands in for the empty one at its time.
    EXPECT_EQ(out->GetTime(), 123456);
}

TEST(CVideoCompressor, EmptyFrameWithoutInputPropertiesFailsAndWritesNothing) {
    CountingCompressor compressor;
    RObject<CVideoSample> empty(new CVideoSample(0, 400000, 0));
    EXPECT_LT(compressor.WriteSample(empty), 0);
    EXPECT_EQ(compressor.frames, 0);
    EXPECT_EQ(compressor.GetPendingOutputSamples(), 0);
}

TEST(CVideoCompressor, TwoArgumentStepNeverReturnsOne) {
    QueueingCompressor compressor;
    compressor.copies = 0;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    CVideoSample* out = MakeFrame(properties, 0).SafeAcquire(); // a stale value the step must release
    EXPECT_EQ(compressor.Compress(MakeFrame(properties, 0), out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(compressor.writes, 1);
}

TEST(CVideoCompressor, FullStepReportsPendingAndSkipsTheWriteWhenAsked) {
    QueueingCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    CVideoSample* out = nullptr;
    int variant = 0;
    int pending = 0;
    ASSERT_EQ(compressor.Compress(MakeFrame(properties, 0), 0, out, variant, pending), 0);
    RObject<CVideoSample> first(out);
    EXPECT_EQ(first->GetFrameNumber(), 0);
    EXPECT_NE(pending & int(0x80000000), 0);
    // Pending negative: the input is not written, only the waiting output comes.
    ASSERT_EQ(compressor.Compress(MakeFrame(properties, 0), 0, out, variant, pending), 0);
    RObject<CVideoSample> second(out);
    EXPECT_EQ(second->GetFrameNumber(), 1);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(compressor.writes, 1);
    EXPECT_EQ(variant, 0);
}

TEST(CVideoCompressor, DrainPullsDelayedFramesInOrder) {
    DelayingCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    for (int64_t time : {0, 1, 2, 3})
        ASSERT_EQ(compressor.WriteSample(MakeFrame(properties, time)), 0);
    // Four in, two out so far (the codec holds two back).
    EXPECT_EQ(compressor.GetPendingOutputSamples(), 2);
    ASSERT_EQ(compressor.WriteSample(nullptr), 0);
    auto out = ReadAll(compressor);
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i]->GetTime(), i);
    EXPECT_TRUE(compressor.held.empty());
    EXPECT_FALSE(compressor.IsDraining());
}

// More frames held back than the output queue takes: all of them come out,
// in order, as the reader makes room.
TEST(CVideoCompressor, DrainDeliversEveryHeldFrameBeyondTheQueue) {
    constexpr int kFrames = 3 * CVideoFilter::QueueCapacity + 5;
    HoardingCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    for (int time = 0; time < kFrames; ++time)
        ASSERT_EQ(compressor.WriteSample(MakeFrame(properties, time)), 0);
    EXPECT_EQ(compressor.GetPendingOutputSamples(), 0);
    ASSERT_EQ(compressor.WriteSample(nullptr), 0);
    std::vector<RObject<CVideoSample>> out;
    for (int guard = 0; guard < 2 * kFrames; ++guard) {
        CVideoSample* sample = nullptr;
        const int result = compressor.ReadSample(sample);
        ASSERT_GE(result, 0);
        if (result != 0) break;
        out.emplace_back(sample);
    }
    ASSERT_EQ(out.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(out[i]->GetTime(), i);
    EXPECT_TRUE(compressor.held.empty());
    EXPECT_FALSE(compressor.IsDraining());
}

// A codec that fails while giving up its frames ends the drain with the
// error, never as if the stream had ended normally.
TEST(CVideoCompressor, DrainThatFailsEndsWithTheError) {
    HoardingCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    for (int time = 0; time < 5; ++time)
        ASSERT_EQ(compressor.WriteSample(MakeFrame(properties, time)), 0);
    compressor.failAfter = 2;
    ASSERT_EQ(compressor.WriteSample(nullptr), 0);
    int read = 0;
    int result = 0;
    for (int guard = 0; guard < 20; ++guard) {
        CVideoSample* sample = nullptr;
        result = compressor.ReadSample(sample);
        ReleaseReference(sample);
        if (result != 0) break;
        ++read;
    }
    EXPECT_EQ(result, RESULT_UNEXPECTED);
    EXPECT_LE(read, 2);
}

TEST(CVideoCompressor, DrainWithQueuedOutputsLosesAndRepeatsNothing) {
    QueueingCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(compressor.WriteSample(MakeFrame(properties, i)), 0);
    ASSERT_EQ(compressor.WriteSample(nullptr), 0);
    // Still draining until read out.
    EXPECT_EQ(compressor.WriteSample(MakeFrame(properties, 9)), RESULT_FILTER_DRAINING);
    auto out = ReadAll(compressor);
    ASSERT_EQ(out.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i]->GetFrameNumber(), i);
    EXPECT_EQ(compressor.WriteSample(MakeFrame(properties, 9)), 0);
}

TEST(CVideoCompressor, EndOfInputThroughTheFullStepReadsOutTheRest) {
    QueueingCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    ASSERT_EQ(compressor.WriteSample(MakeFrame(properties, 0)), 0);
    std::vector<int> numbers;
    CVideoSample* out = nullptr;
    int variant = 0;
    int pending = 0;
    CVideoSample* input = nullptr; // end of input
    for (int guard = 0; guard < 10; ++guard) {
        const int result = compressor.Compress(input, 0, out, variant, pending);
        ASSERT_GE(result, 0);
        if (out != nullptr) numbers.push_back(out->GetFrameNumber());
        ReleaseReference(out);
        out = nullptr;
        if (pending >= 0) break;
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1}));
    EXPECT_FALSE(compressor.IsDraining());
}

TEST(CVideoCompressor, ComponentWithoutAnyStepRefusesSamples) {
    EmptyCompressor compressor;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(compressor, properties);
    EXPECT_EQ(compressor.WriteSample(MakeFrame(properties, 0)), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(compressor.WriteSample(nullptr), 0);
    CVideoSample* out = nullptr;
    EXPECT_EQ(compressor.ReadSample(out), 1);
    EXPECT_EQ(out, nullptr);
}

// A decoder whose codec produces nothing; it counts the calls.
class SilentDecoder : public CVideoDecompressor {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kCoded); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kI420); }
    int CoreWriteSample(CVideoSample*) override {
        ++calls;
        return 1;
    }
    int calls = 0;
};

TEST(CVideoDecompressor, EmptyInputBecomesBlackFrameAtItsCompositionTime) {
    SilentDecoder decoder;
    auto properties = MakeVideo(kCoded, 4, 2);
    Start(decoder, properties);
    EXPECT_TRUE(decoder.ChangesTemporalOrder());
    RObject<CVideoSample> empty(new CVideoSample(1, 400000, 1000));
    empty->SetTime(2000);
    ASSERT_EQ(decoder.WriteSample(empty), 0);
    EXPECT_EQ(decoder.calls, 0);
    CVideoSample* out = nullptr;
    ASSERT_EQ(decoder.ReadSample(out), 0);
    RObject<CVideoSample> black(out);
    EXPECT_EQ(black->GetTime(), 3000);
    EXPECT_EQ(black->GetCompositionOffset(), 0);
    EXPECT_EQ(black->GetDuration(), 400000);
    const auto bytes = BytesOf(black);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[8], 128);
}

TEST(CVideoDecompressor, EmptyInputBeforeAnOutputFormatFails) {
    SilentDecoder decoder;
    RObject<CVideoSample> empty(new CVideoSample(0, 400000, 0));
    EXPECT_LT(decoder.WriteSample(empty), 0);
    EXPECT_EQ(decoder.GetPendingOutputSamples(), 0);
}

TEST(CVideoDecompressor, TwoArgumentStepReturnsOneWithoutOutput) {
    SilentDecoder decoder;
    auto properties = MakeVideo(kCoded, 4, 2);
    Start(decoder, properties);
    CVideoSample* out = nullptr;
    EXPECT_EQ(decoder.Decompress(MakeFrame(properties, 0), out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(decoder.calls, 1);
}

TEST(CVideoDecompressor, OutputSamplesStartAsIntraPictures) {
    SilentDecoder decoder;
    auto properties = MakeVideo(kCoded, 4, 2);
    Start(decoder, properties);
    CVideoSample* out = nullptr;
    ASSERT_EQ(decoder.GetOutputSample(out), 0);
    RObject<CVideoSample> sample(out);
    EXPECT_EQ(sample->GetPictureType(), 0);
    EXPECT_EQ(sample->GetTime(), CVideoFilter::UnsetTime);
}

// Enqueues the metadata of fields with the given structures; returns their ids.
std::vector<int> EnqueueFields(CVideoDecompressor& decoder, std::initializer_list<int> structures) {
    std::vector<int> ids;
    int64_t time = 0;
    for (int structure : structures) {
        RObject<CVideoSample> field(new CVideoSample(0, 200000, 0));
        field->SetPictureStructure(structure);
        field->SetTime(time);
        time += 200000;
        int id = -1;
        EXPECT_EQ(decoder.SplitAndEnqueueSampleMetadata(field, &id), 0);
        ids.push_back(id);
    }
    return ids;
}

TEST(CVideoDecompressor, FieldPicturesJoinThePairedRecord) {
    SilentDecoder decoder;
    auto properties = MakeVideo(kCoded, 4, 2);
    Start(decoder, properties);
    ASSERT_EQ(EnqueueFields(decoder, {1, 2, 1, 2, 1, 2}), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    RObject<CVideoSample> out(new CVideoSample(0, 0, 0));
    ASSERT_EQ(decoder.DequeueAndMergeSampleMetadata(out, 4), 0);
    EXPECT_EQ(out->GetPictureStructure(), 0);
    EXPECT_EQ(out->GetDuration(), 400000);
    EXPECT_EQ(out->GetTime(), 800000);
    RObject<CMetadata> metadata(out->GetMetadata());
    auto* interlaced = dynamic_cast<CInterlacedMetadata*>(metadata.ObjectPointer());
    ASSERT_NE(interlaced, nullptr);
    RObject<CMetadata> field1(interlaced->GetField1());
    RObject<CMetadata> field2(interlaced->GetField2());
    EXPECT_NE(field1.ObjectPointer(), nullptr);
    EXPECT_NE(field2.ObjectPointer(), nullptr);
    // The paired record is used up.
    EXPECT_EQ(decoder.DequeueAndMergeSampleMetadata(out, 5), RESULT_UNEXPECTED);
}

TEST(CVideoDecompressor, MissingPairedFieldIsUnexpected) {
    SilentDecoder decoder;
    auto properties = MakeVideo(kCoded, 4, 2);
    Start(decoder, properties);
    EnqueueFields(decoder, {1});
    RObject<CVideoSample> out(new CVideoSample(0, 0, 0));
    EXPECT_EQ(decoder.DequeueAndMergeSampleMetadata(out, 0), RESULT_UNEXPECTED);
    // It keeps the single field's timing.
    EXPECT_EQ(out->GetPictureStructure(), 1);
    EXPECT_EQ(out->GetDuration(), 200000);
}

TEST(CVideoDecompressor, MergedFrameTimeIsItsCompositionTime) {
    SilentDecoder decoder;
    auto properties = MakeVideo(kCoded, 4, 2);
    Start(decoder, properties);
    RObject<CVideoSample> coded(new CVideoSample(2, 400000, 800000));
    coded->SetTime(1200000);
    int id = -1;
    ASSERT_EQ(decoder.SplitAndEnqueueSampleMetadata(coded, &id), 0);
    RObject<CVideoSample> out(new CVideoSample(0, 0, 0));
    ASSERT_EQ(decoder.DequeueAndMergeSampleMetadata(out, id), 0);
    EXPECT_EQ(out->GetTime(), 2000000);
    EXPECT_EQ(out->GetCompositionOffset(), 0);
    EXPECT_EQ(out->GetPictureType(), 2);
    EXPECT_EQ(out->GetDuration(), 400000);
}

TEST(CVideoDecompressor, FlushRestartsFieldIds) {
    SilentDecoder decoder;
    auto properties = MakeVideo(kCoded, 4, 2);
    Start(decoder, properties);
    EnqueueFields(decoder, {1, 2, 1});
    decoder.Flush();
    EXPECT_EQ(EnqueueFields(decoder, {1, 2}), (std::vector<int>{0, 1}));
}

// Passes frames through, copying their metadata, one per input.
class PassConverter : public CVideoConverter {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kI420); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kI420); }
    using CVideoConverter::Convert;
    int Convert(CVideoSample* input, CVideoSample*& output) override {
        ReleaseReference(output);
        output = new CVideoSample(input);
        ++calls;
        return 0;
    }
    int calls = 0;
};

TEST(CVideoConverter, EmptySampleComesBackUnchanged) {
    PassConverter converter;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(converter, properties);
    EXPECT_FALSE(converter.ChangesTemporalOrder());
    RObject<CVideoSample> empty(new CVideoSample(1, 400000, 0));
    empty->SetTime(777);
    ASSERT_EQ(converter.WriteSample(empty), 0);
    EXPECT_EQ(converter.calls, 0);
    CVideoSample* out = nullptr;
    ASSERT_EQ(converter.ReadSample(out), 0);
    RObject<CVideoSample> held(out);
    EXPECT_EQ(out, empty.ObjectPointer());
}

TEST(CVideoConverter, StepsAndDrain) {
    PassConverter converter;
    auto properties = MakeVideo(kI420, 4, 2);
    Start(converter, properties);
    CVideoSample* out = nullptr;
    ASSERT_EQ(converter.Convert(MakeFrame(properties, 5), out), 0);
    RObject<CVideoSample> first(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetTime(), 5);
    // The default full step writes through the filter and reads the result back.
    out = nullptr;
    int variant = 0;
    int pending = 0;
    ASSERT_EQ(converter.CVideoConverter::Convert(MakeFrame(properties, 6), 0, out, variant, pending), 0);
    RObject<CVideoSample> second(out);
    EXPECT_EQ(out->GetTime(), 6);
    EXPECT_EQ(pending, 0);
    ASSERT_EQ(converter.WriteSample(MakeFrame(properties, 7)), 0);
    ASSERT_EQ(converter.WriteSample(nullptr), 0);
    auto rest = ReadAll(converter);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0]->GetTime(), 7);
}

} // namespace
