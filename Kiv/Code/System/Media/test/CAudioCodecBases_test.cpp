#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/Filter/AudioConverters/CConverterTrack.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr unsigned int kPcm = FourCharCode("sowt");
constexpr unsigned int kCoded = FourCharCode("ulaw");

RObject<CAudioProperties> MakeAudio(unsigned int format, int channels) {
    RObject<CAudioProperties> properties(new CAudioProperties());
    properties->SetFormat(format);
    properties->SetChannels(channels);
    properties->SetSampleRate(48000);
    properties->SetBitsPerSample(16);
    return properties;
}

CValueList<unsigned int>* ListOf(unsigned int format) {
    auto* list = new CValueList<unsigned int>();
    list->AddValue(format);
    return list;
}

// Interleaved 16-bit samples as a packet of frames.
RObject<CAudioSample> MakePcm(const std::vector<int16_t>& values, int channels, int64_t time) {
    RObject<CByteArray> bytes(new CByteArray(reinterpret_cast<const unsigned char*>(values.data()),
                                             static_cast<int>(values.size() * sizeof(int16_t))));
    RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
    RObject<CAudioSample> sample(new CAudioSample(static_cast<int>(values.size()) / channels, 1));
    sample->SetDataReference(reference);
    sample->SetTime(time);
    return sample;
}

std::vector<int16_t> ValuesOf(CAudioSample* sample) {
    std::unique_ptr<CLockedDataReference> locked(sample->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr) return {};
    std::vector<int16_t> values(static_cast<std::size_t>(locked->GetLength()) / 2);
    std::memcpy(values.data(), locked->GetData(), values.size() * 2);
    return values;
}

template <typename Filter> void Start(Filter& filter, const CAudioProperties* properties) {
    ASSERT_EQ(filter.SetInputProperties(properties), 0);
    ASSERT_EQ(filter.Begin(), 0);
}

std::vector<RObject<CAudioSample>> ReadAll(CAudioFilter& filter) {
    std::vector<RObject<CAudioSample>> out;
    for (int guard = 0; guard < 200; ++guard) {
        CAudioSample* sample = nullptr;
        const int result = filter.ReadSample(sample);
        EXPECT_GE(result, 0);
        if (result != 0) break;
        out.emplace_back(sample);
    }
    return out;
}

// Doubles every 16-bit value, one output per input.
class GainConverter : public CAudioConverter {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kPcm); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kPcm); }
    using CAudioConverter::Convert;
    int Convert(CAudioSample* input, CAudioSample*& output) override {
        ReleaseReference(output);
        output = nullptr;
        ++calls;
        std::vector<int16_t> values = ValuesOf(input);
        for (int16_t& value : values)
            value = static_cast<int16_t>(value * 2);
        const int bytes = static_cast<int>(values.size() * 2);
        int result = GetOutputSample(input->GetPackets(), input->GetFrames(), bytes, output);
        if (result < 0) return result;
        std::unique_ptr<CLockedDataReference> locked(output->GetLockedDataReference());
        std::memcpy(locked->GetData(), values.data(), values.size() * 2);
        return CopySampleMetadata(output, input);
    }
    int calls = 0;
};

TEST(CAudioConverter, GainThroughTheStepProtocol) {
    GainConverter gain;
    auto properties = MakeAudio(kPcm, 2);
    Start(gain, properties);
    EXPECT_FALSE(gain.ChangesTemporalOrder());
    ASSERT_EQ(gain.WriteSample(MakePcm({1, -2, 300, 4}, 2, 0)), 0);
    ASSERT_EQ(gain.WriteSample(MakePcm({5, 6}, 2, 2)), 0);
    ASSERT_EQ(gain.WriteSample(nullptr), 0);
    auto out = ReadAll(gain);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(ValuesOf(out[0]), (std::vector<int16_t>{2, -4, 600, 8}));
    EXPECT_EQ(out[0]->GetTime(), 0);
    EXPECT_EQ(ValuesOf(out[1]), (std::vector<int16_t>{10, 12}));
    EXPECT_EQ(out[1]->GetTime(), 2);
    EXPECT_FALSE(gain.IsDraining());

    // The two-argument step hands the output straight back.
    CAudioSample* direct = nullptr;
    ASSERT_EQ(gain.Convert(MakePcm({7, 8}, 2, 9), direct), 0);
    RObject<CAudioSample> held(direct);
    EXPECT_EQ(ValuesOf(direct), (std::vector<int16_t>{14, 16}));
    EXPECT_EQ(gain.End(), 0);
}

TEST(CAudioConverter, EmptySampleComesBackUnchanged) {
    GainConverter gain;
    auto properties = MakeAudio(kPcm, 2);
    Start(gain, properties);
    RObject<CAudioSample> empty(new CAudioSample(1024, 1));
    ASSERT_EQ(gain.WriteSample(empty), 0);
    EXPECT_EQ(gain.calls, 0);
    CAudioSample* out = nullptr;
    ASSERT_EQ(gain.ReadSample(out), 0);
    RObject<CAudioSample> held(out);
    EXPECT_EQ(out, empty.ObjectPointer());
}

// An encoder that keeps what it was given and emits one packet per input.
class RecordingEncoder : public CAudioCompressor {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kPcm); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kCoded); }
    using CAudioCompressor::Compress;
    int Compress(CAudioSample* input, CAudioSample*& output) override {
        ReleaseReference(output);
        inputs.push_back(ValuesOf(input));
        durations.push_back(input->GetDuration());
        output = new CAudioSample(1, input->GetDuration());
        return 0;
    }
    std::vector<std::vector<int16_t>> inputs;
    std::vector<int> durations;
};

TEST(CAudioCompressor, EmptySampleIsEncodedAsSilence) {
    RecordingEncoder encoder;
    auto properties = MakeAudio(kPcm, 2);
    Start(encoder, properties);
    RObject<CAudioSample> empty(new CAudioSample(1024, 1));
    ASSERT_EQ(encoder.WriteSample(empty), 0);
    ASSERT_EQ(encoder.inputs.size(), 1u);
    EXPECT_EQ(encoder.durations[0], 1024);
    EXPECT_EQ(encoder.inputs[0], std::vector<int16_t>(2048, 0));
    auto out = ReadAll(encoder);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->GetDuration(), 1024);
}

TEST(CAudioCompressor, EmptySampleWithoutInputPropertiesFails) {
    RecordingEncoder encoder;
    RObject<CAudioSample> empty(new CAudioSample(1024, 1));
    EXPECT_LT(encoder.WriteSample(empty), 0);
    EXPECT_TRUE(encoder.inputs.empty());
    EXPECT_EQ(encoder.GetPendingOutputSamples(), 0);
}

// A decoder that decodes nothing by itself; tests queue its outputs.
class PcmDecoder : public CAudioDecompressor {
public:
    CValueList<unsigned int>* GetInputFormats() const override { return ListOf(kCoded); }
    CValueList<unsigned int>* GetOutputFormats() const override { return ListOf(kPcm); }
    int CoreWriteSample(CAudioSample*) override {
        ++calls;
        return 1;
    }
    void SetDelay(int64_t delay) { decoderDelay = delay; }
    int calls = 0;
};

TEST(CAudioDecompressor, EmptySampleBecomesSilenceAtItsTime) {
    PcmDecoder decoder;
    auto properties = MakeAudio(kCoded, 2);
    Start(decoder, properties);
    RObject<CAudioSample> empty(new CAudioSample(1024, 1));
    empty->SetTime(48000);
    ASSERT_EQ(decoder.WriteSample(empty), 0);
    EXPECT_EQ(decoder.calls, 0);
    auto out = ReadAll(decoder);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->GetTime(), 48000);
    EXPECT_EQ(out[0]->GetDuration(), 1024);
    EXPECT_EQ(ValuesOf(out[0]), std::vector<int16_t>(2048, 0));
}

TEST(CAudioDecompressor, EmptySampleBeforeAnOutputFormatFails) {
    PcmDecoder decoder;
    RObject<CAudioSample> empty(new CAudioSample(1024, 1));
    EXPECT_LT(decoder.WriteSample(empty), 0);
    EXPECT_EQ(decoder.GetPendingOutputSamples(), 0);
}

TEST(CAudioDecompressor, TwoArgumentStepReturnsOneWithoutOutput) {
    PcmDecoder decoder;
    auto properties = MakeAudio(kCoded, 2);
    Start(decoder, properties);
    CAudioSample* out = nullptr;
    EXPECT_EQ(decoder.Decompress(MakePcm({1, 2}, 2, 0), out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(decoder.calls, 1);
}

TEST(CAudioDecompressor, DecodedFramesCountAgainstTheDelay) {
    PcmDecoder decoder;
    auto properties = MakeAudio(kCoded, 2);
    Start(decoder, properties);
    EXPECT_EQ(decoder.GetDecoderDelay(), 0);
    decoder.SetDelay(2112);

    RObject<CAudioSample> first(new CAudioSample(1024, 1));
    RObject<CAudioSample> hidden(new CAudioSample(-512, 1)); // a decoder's marker of a dropped run
    RObject<CAudioSample> second(new CAudioSample(1024, 1));
    ASSERT_EQ(decoder.EnqueueOutputSample(first), 0);
    ASSERT_EQ(decoder.EnqueueOutputSample(hidden), 0);
    ASSERT_EQ(decoder.EnqueueOutputSample(second), 0);

    CAudioSample* out = nullptr;
    ASSERT_EQ(decoder.ReadSample(out), 0);
    EXPECT_EQ(out, first.ObjectPointer());
    ReleaseReference(out);
    EXPECT_EQ(decoder.GetDecodedFrameCount(), 1024);
    // The negative run inside the delay is dropped and still counted.
    ASSERT_EQ(decoder.ReadSample(out), 0);
    EXPECT_EQ(out, second.ObjectPointer());
    ReleaseReference(out);
    EXPECT_EQ(decoder.GetDecodedFrameCount(), 1024 - 512 + 1024);

    decoder.Flush();
    EXPECT_EQ(decoder.GetDecodedFrameCount(), 0);
    EXPECT_EQ(decoder.GetPendingOutputSamples(), 0);
}

TEST(CAudioDecompressor, NegativeRunPastTheDelayIsReturned) {
    PcmDecoder decoder;
    auto properties = MakeAudio(kCoded, 2);
    Start(decoder, properties);
    decoder.SetDelay(100);
    RObject<CAudioSample> first(new CAudioSample(200, 1));
    RObject<CAudioSample> negative(new CAudioSample(-50, 1));
    decoder.EnqueueOutputSample(first);
    decoder.EnqueueOutputSample(negative);
    auto out = ReadAll(decoder);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].ObjectPointer(), negative.ObjectPointer());
}

TEST(CAudioDecompressor, BeginRestartsTheCount) {
    PcmDecoder decoder;
    auto properties = MakeAudio(kCoded, 2);
    Start(decoder, properties);
    RObject<CAudioSample> sample(new CAudioSample(1024, 1));
    decoder.EnqueueOutputSample(sample);
    ReadAll(decoder);
    EXPECT_EQ(decoder.GetDecodedFrameCount(), 1024);
    ASSERT_EQ(decoder.Begin(), 0);
    EXPECT_EQ(decoder.GetDecodedFrameCount(), 0);
}

TEST(CConverterTrack, AcceptsAnyPropertiesAndKeepsACopy) {
    EXPECT_EQ(CConverterTrack(nullptr).Evaluate(nullptr), 128);
    auto properties = MakeAudio(FourCharCode("zzzz"), 6);
    RObject<CConverterTrack> track(new CConverterTrack(properties));
    EXPECT_EQ(track->Evaluate(properties), 128);
    ASSERT_NE(track->GetInputProperties(), nullptr);
    EXPECT_NE(track->GetInputProperties(), properties.ObjectPointer());
    EXPECT_EQ(track->GetInputProperties()->GetChannels(), 6);
    EXPECT_EQ(track->GetInputFormat(), FourCharCode("zzzz"));
}

} // namespace
