#include "Media/Filter/FilterValues.h"

#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;

namespace {

constexpr unsigned TestFormat = FourCharCode("tqv1");

// A compressor that counts frames: each input gives one output of the same
// duration; a negative hint is refused; a null input gives nothing.
class CountingCompressor : public CVideoCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tcnt");

    CValueList<unsigned int>* GetInputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(TestFormat);
        return list;
    }
    CValueList<unsigned int>* GetOutputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(FourCharCode("tqc1"));
        return list;
    }

    int Compress(CVideoSample* input, int track, CVideoSample*& output, int& variant, int& pending) override {
        seenTrack = track;
        seenPending = pending;
        output = nullptr;
        if (input == nullptr) return 1;
        if (input->GetHint() < 0) return RESULT_FORMAT_ERROR;
        ++frames;
        output = new CVideoSample(0, input->GetDuration(), 0);
        variant = variant + 1;
        pending = 0;
        return 0;
    }

    int seenTrack = -1;
    int seenPending = 0;
    int frames = 0;
};

class CountingVariant : public CCompressorVariant {
public:
    int GetSample(CVideoSample*& sample) override {
        sample = nullptr;
        return 1;
    }
    int GetSampleCount() override { return 0; }
};

class CountingFanOut : public CVideoFanOutCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tfan");

    int GetVariantCount() override { return count; }
    int AddVariant(CCompressorVariant*& variant) const override {
        variant = new CountingVariant();
        ++count;
        return 0;
    }
    int GetVariantSample(int index, CVideoSample*& sample) override {
        sample = nullptr;
        if (index >= count) return RESULT_INDEX_OUT_OF_RANGE;
        sample = new CVideoSample(0, index + 1, 0);
        return 0;
    }
    int GetVariantSampleCount(int index) override { return index < count ? 1 : RESULT_INDEX_OUT_OF_RANGE; }

    mutable int count = 0;
};

// Decompressors that score a fixed amount for the test format.
template <uint32_t Id, int Score> class ScoringDecompressor : public CVideoDecompressor {
public:
    static constexpr uint32_t ComponentID = Id;
    int Evaluate(const CVideoProperties* properties) const override {
        return properties != nullptr && properties->GetFormat() == TestFormat ? Score : 0;
    }
};

using VideoCompressorInventory = CComponentInventory<CComponentFactory<CVideoCompressor>>;
using FanOutInventory = CComponentInventory<CComponentFactory<CVideoFanOutCompressor>>;
using VideoDecompressorInventory = CComponentInventory<CComponentFactory<CVideoDecompressor>>;

VideoProperties TestProperties(unsigned format = TestFormat) {
    VideoProperties properties = VideoProperties::Create();
    properties.SetFormat(format);
    properties.SetWidth(16);
    properties.SetHeight(16);
    return properties;
}

TEST(FilterValues, CreateLooksOnlyInItsOwnInventory) {
    static const bool registered = [] {
        VideoCompressorInventory::AddComponent<CountingCompressor>("counting");
        VideoCompressorInventory::AddComponent<CountingFanOut>("fan-out among compressors");
        return true;
    }();
    ASSERT_TRUE(registered);

    VideoCompressor compressor = VideoCompressor::Create(CountingCompressor::ComponentID);
    ASSERT_FALSE(compressor == nullptr);
    EXPECT_NE(nullptr, dynamic_cast<CountingCompressor*>(static_cast<CVideoCompressor*>(compressor)));
    EXPECT_EQ(1, static_cast<CObject*>(compressor)->GetReferenceCount());

    EXPECT_FALSE(VideoCompressor::Create(CountingFanOut::ComponentID) == nullptr);
    EXPECT_TRUE(VideoFanOutCompressor::Create(CountingFanOut::ComponentID) == nullptr);
    EXPECT_TRUE(VideoCompressor::Create(FourCharCode("nope")) == nullptr);
    EXPECT_TRUE(VideoConverter::Create(CountingCompressor::ComponentID) == nullptr);
}

TEST(FilterValues, HandlesShareTheComponentAndItsSettings) {
    RObject<CountingCompressor> raw = new CountingCompressor();
    {
        VideoCompressor compressor = VideoCompressor::FromObject(raw);
        VideoFilter video(compressor);
        Filter base(video);
        EXPECT_EQ(4, raw->GetReferenceCount());
        base = base;
        EXPECT_EQ(4, raw->GetReferenceCount());

        // The property view is the component's own bag, from every level.
        EXPECT_EQ(0, compressor.SetProperty("quality", 5));
        int quality = 0;
        EXPECT_EQ(4, base.GetProperty("quality", quality));
        EXPECT_EQ(5, quality);
        EXPECT_EQ(static_cast<IProperties*>(raw.ObjectPointer()), video.GetProperties());

        base = Filter();
        EXPECT_EQ(nullptr, base.GetProperties());
        EXPECT_EQ(3, raw->GetReferenceCount());
    }
    EXPECT_EQ(1, raw->GetReferenceCount());
}

TEST(FilterValues, InputPropertiesAreBoundOnlyAfterAcceptance) {
    VideoCompressor compressor(new CountingCompressor());
    EXPECT_TRUE(compressor.GetInputProperties() == nullptr);
    EXPECT_EQ(0, compressor.Evaluate(TestProperties(FourCharCode("othr"))));
    EXPECT_EQ(RESULT_FORMAT_ERROR, compressor.SetInputProperties(TestProperties(FourCharCode("othr"))));
    EXPECT_TRUE(compressor.GetInputProperties() == nullptr);

    VideoProperties input = TestProperties();
    EXPECT_GT(compressor.Evaluate(input), 0);
    ASSERT_EQ(0, compressor.SetInputProperties(input));
    VideoProperties held = compressor.GetInputProperties();
    ASSERT_FALSE(held == nullptr);
    EXPECT_FALSE(held == input); // the component keeps a copy
    EXPECT_EQ(TestFormat, held.GetFormat());
    EXPECT_EQ(TestFormat, compressor.GetInputFormat());
    EXPECT_TRUE(compressor.GetOutputProperties() == nullptr);

    EXPECT_EQ(RESULT_FORMAT_ERROR, compressor.SetOutputFormat(FourCharCode("none")));
    ASSERT_EQ(0, compressor.SetOutputFormat(FourCharCode("tqc1")));
    EXPECT_EQ(FourCharCode("tqc1"), compressor.GetOutputProperties().GetFormat());
    EXPECT_EQ(FourCharCode("tqc1"), compressor.GetOutputFormat());
}

TEST(FilterValues, CompressRebindsTheOutHandleOnlyOnSuccess) {
    RObject<CountingCompressor> raw = new CountingCompressor();
    VideoCompressor compressor = VideoCompressor::FromObject(raw);
    VideoSample in = VideoSample::Create(0, 40, 0);
    VideoSample out;
    int variant = 3;
    int pending = 0;
    ASSERT_EQ(0, compressor.Compress(in, 5, out, variant, pending));
    EXPECT_EQ(0, raw->seenTrack); // the component always gets track 0
    EXPECT_EQ(4, variant);
    ASSERT_FALSE(out == nullptr);
    EXPECT_EQ(40, out.GetDuration());
    EXPECT_EQ(1, static_cast<CObject*>(out)->GetReferenceCount());

    // A failing step leaves the out-handle as it was.
    RObject<CVideoSample> kept = out.ToObject();
    in.SetHint(-1);
    EXPECT_EQ(RESULT_FORMAT_ERROR, compressor.Compress(in, out, pending));
    EXPECT_TRUE(out == kept.ObjectPointer());

    // No sample produced: the out-handle is emptied and its sample released.
    pending = -1;
    EXPECT_EQ(1, compressor.Compress(VideoSample(), out, pending));
    EXPECT_EQ(-1, raw->seenPending);
    EXPECT_TRUE(out == nullptr);
    EXPECT_EQ(1, kept->GetReferenceCount());
    EXPECT_EQ(1, raw->frames);
}

TEST(FilterValues, AddVariantBindsTheNewVariant) {
    VideoFanOutCompressor fanOut(new CountingFanOut());
    CompressorVariant variant;
    ASSERT_EQ(0, fanOut.AddVariant(variant));
    ASSERT_FALSE(variant == nullptr);
    EXPECT_EQ(1, fanOut.GetVariantCount());
    EXPECT_EQ(1, static_cast<CObject*>(variant)->GetReferenceCount());

    // Its property operations act on the variant itself.
    EXPECT_EQ(0, variant.SetProperty("bitrate", 8000));
    int bitrate = 0;
    EXPECT_EQ(4, static_cast<CCompressorVariant*>(variant)->GetProperty<int>("bitrate", bitrate));
    EXPECT_EQ(8000, bitrate);
    EXPECT_EQ(0, fanOut.GetPropertyCount());

    VideoSample sample = VideoSample::Create(0, 99, 0);
    EXPECT_EQ(0, fanOut.GetVariantSample(0, sample));
    EXPECT_EQ(1, sample.GetDuration());
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, fanOut.GetVariantSample(4, sample));
    EXPECT_TRUE(sample == nullptr); // rebound whatever the result
    EXPECT_EQ(1, fanOut.GetVariantSampleCount(0));
}

TEST(FilterValues, DecompressorByPropertiesTakesBestScoreThenEarliest) {
    using First = ScoringDecompressor<FourCharCode("tdc1"), 50>;
    using Second = ScoringDecompressor<FourCharCode("tdc2"), 50>;
    using Better = ScoringDecompressor<FourCharCode("tdc3"), 90>;

    EXPECT_TRUE(VideoDecompressor::Create(TestProperties()) == nullptr);
    VideoDecompressorInventory::AddComponent<First>("first");
    VideoDecompressorInventory::AddComponent<Second>("second");
    VideoDecompressor tie = VideoDecompressor::Create(TestProperties());
    ASSERT_FALSE(tie == nullptr);
    EXPECT_NE(nullptr, dynamic_cast<First*>(static_cast<CVideoDecompressor*>(tie)));
    EXPECT_EQ(1, static_cast<CObject*>(tie)->GetReferenceCount());

    VideoDecompressorInventory::AddComponent<Better>("better");
    VideoDecompressor best = VideoDecompressor::Create(TestProperties());
    EXPECT_NE(nullptr, dynamic_cast<Better*>(static_cast<CVideoDecompressor*>(best)));
    EXPECT_TRUE(VideoDecompressor::Create(TestProperties(FourCharCode("othr"))) == nullptr);
    EXPECT_FALSE(VideoDecompressor::Create(FourCharCode("tdc2")) == nullptr);
}

struct InputChoice {
    VideoSample replacement;
    int result = 0;
    int seenValue = -1;
    CVideoSample* seenSample = nullptr;
};

int ChooseInput(VideoSample& sample, int value, void* data) {
    auto* choice = static_cast<InputChoice*>(data);
    choice->seenValue = value;
    choice->seenSample = sample;
    if (choice->result >= 0) sample = choice->replacement;
    return choice->result;
}

TEST(FilterValues, GetInputAdapterFillsTheSlotOnlyOnSuccess) {
    VideoCompressor compressor(new CountingCompressor());
    InputChoice choice;
    choice.replacement = VideoSample::Create(0, 7, 0);
    ASSERT_EQ(0, compressor.SetGetInputCallback(&ChooseInput, &choice));
    const CFilterInputCallback& slot = static_cast<CFilterBase*>(compressor)->GetInputCallback();
    ASSERT_TRUE(slot.IsSet());
    VideoFilter::GetInputAdapter adapter = slot.adapter;

    CVideoSample* original = new CVideoSample(0, 1, 0);
    AddReference(original); // the test's own reference, to watch it
    CMediaSample* sampleSlot = original;
    choice.result = -5;
    EXPECT_EQ(-5, adapter(sampleSlot, 9, slot.callback, slot.userData));
    EXPECT_EQ(9, choice.seenValue);
    EXPECT_EQ(original, choice.seenSample);
    EXPECT_EQ(original, sampleSlot);
    EXPECT_EQ(2, original->GetReferenceCount());

    choice.result = 2;
    EXPECT_EQ(2, adapter(sampleSlot, 1, slot.callback, slot.userData));
    EXPECT_EQ(static_cast<CMediaSample*>(static_cast<CVideoSample*>(choice.replacement)), sampleSlot);
    EXPECT_EQ(1, original->GetReferenceCount());   // the slot's reference went
    EXPECT_EQ(2, sampleSlot->GetReferenceCount()); // the slot's own and the choice's
    ReleaseReference(sampleSlot);
    ReleaseReference(original);
}

int KeepOutput(VideoSample sample, void* data) {
    *static_cast<VideoSample*>(data) = sample;
    return sample.GetDuration();
}

TEST(FilterValues, ReceiveOutputCallbackMayKeepItsSample) {
    VideoCompressor compressor(new CountingCompressor());
    VideoSample kept;
    ASSERT_EQ(0, compressor.SetReceiveOutputCallback(&KeepOutput, &kept));
    const CFilterCallback& slot = static_cast<CFilterBase*>(compressor)->GetOutputCallback();
    ASSERT_TRUE(slot.IsSet());

    CVideoSample* produced = new CVideoSample(0, 33, 0);
    EXPECT_EQ(33,
              slot.adapter(static_cast<CFilterBase*>(compressor), produced, slot.callback, slot.userData));
    EXPECT_EQ(2, produced->GetReferenceCount()); // the component's and the kept copy
    produced->Release();                         // the component is done with it
    ASSERT_FALSE(kept == nullptr);
    EXPECT_EQ(33, kept.GetDuration());
}

} // namespace

namespace {

// An audio gain converter: doubles the packet count, passes track and variant through.
class GainConverter : public CAudioConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tgan");

    int Convert(CAudioSample* input, int track, CAudioSample*& output, int& variant, int& pending) override {
        seenTrack = track;
        output = nullptr;
        if (input == nullptr) return 1;
        output = new CAudioSample(input->GetPackets() * 2, input->GetFrames());
        variant = track * 10;
        pending = 0;
        return 0;
    }
    int seenTrack = -1;
};

class MixingConverter : public CAudioFanInConverter {
public:
    int GetTrackCount() override { return tracks; }
    int AddTrack(CConverterTrack*& track, const CAudioProperties* properties) override {
        if (properties == nullptr) {
            track = nullptr;
            return RESULT_ARGUMENT_NULL;
        }
        track = new CConverterTrack(properties);
        ++tracks;
        return 0;
    }
    int tracks = 0;
};

TEST(FilterValues, AudioConvertPassesTrackAndVariantThrough) {
    static const bool registered = [] {
        CComponentInventory<CComponentFactory<CAudioConverter>>::AddComponent<GainConverter>("gain");
        return true;
    }();
    ASSERT_TRUE(registered);
    AudioConverter gain = AudioConverter::Create(GainConverter::ComponentID);
    ASSERT_FALSE(gain == nullptr);
    EXPECT_TRUE(AudioCompressor::Create(GainConverter::ComponentID) == nullptr);

    AudioSample in = AudioSample::Create(3, 1024);
    AudioSample out;
    int variant = 0;
    int pending = 0;
    ASSERT_EQ(0, gain.Convert(in, 2, out, variant, pending));
    EXPECT_EQ(2, dynamic_cast<GainConverter*>(static_cast<CAudioConverter*>(gain))->seenTrack);
    EXPECT_EQ(20, variant);
    EXPECT_EQ(6, out.GetPackets());
    EXPECT_EQ(1, gain.Convert(AudioSample(), out, pending));
    EXPECT_TRUE(out == nullptr);
}

TEST(FilterValues, AddTrackBindsTheNewTrackWhateverTheResult) {
    AudioFanInConverter mixer(new MixingConverter());
    AudioProperties properties = AudioProperties::Create();
    properties.SetSampleRate(48000);
    ConverterTrack track;
    ASSERT_EQ(0, mixer.AddTrack(track, properties));
    ASSERT_FALSE(track == nullptr);
    EXPECT_EQ(1, mixer.GetTrackCount());
    EXPECT_EQ(1, static_cast<CObject*>(track)->GetReferenceCount());

    EXPECT_EQ(RESULT_ARGUMENT_NULL, mixer.AddTrack(track, AudioProperties()));
    EXPECT_TRUE(track == nullptr);
    EXPECT_EQ(1, mixer.GetTrackCount());
}

// Analyzers that count what they see; the result is a sample whose hint is
// the count, and there is none before the first sample.
class CountingVideoAnalyzer : public CVideoAnalyzer {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tvan");

    int Analyze(CVideoSample* input, CVideoSample*& output, int& pending) override {
        output = nullptr;
        pending = 0;
        if (input == nullptr) return 1;
        if (input->GetHint() < 0) return RESULT_FORMAT_ERROR;
        ++seen;
        output = new CVideoSample(0, input->GetDuration(), 0);
        return 0;
    }
    int GetAnalysisResult(CVideoSample*& result) override {
        if (seen == 0) {
            result = nullptr;
            return RESULT_BAD_ORDER_ERROR;
        }
        result = new CVideoSample(0, 1, 0);
        result->SetHint(seen);
        return 0;
    }
    int seen = 0;
};

class CountingAudioAnalyzer : public CAudioAnalyzer {
public:
    static constexpr uint32_t ComponentID = FourCharCode("taan");

    int Analyze(CAudioSample* input, int& pending) override {
        seenPending = pending;
        pending = 0;
        if (input == nullptr) return RESULT_ARGUMENT_NULL;
        packets += input->GetPackets();
        return 0;
    }
    int GetAnalysisResult(CAudioSample*& result) override {
        result = new CAudioSample(packets, 0);
        return 0;
    }
    int seenPending = 0;
    int packets = 0;
};

class CountingMetadataAnalyzer : public CMetadataAnalyzer {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tman");

    int Analyze(CMediaSample* input, CMediaSample*& output, int& pending) override {
        output = nullptr;
        pending = 0;
        if (input == nullptr) return 1;
        ++seen;
        output = new CVideoSample(0, input->GetDuration(), 0);
        return 0;
    }
    int GetAnalysisResult(CMediaSample*& result) override {
        // Fails but leaves a sample: the handle takes it all the same.
        result = new CVideoSample(0, 1, 0);
        result->SetHint(seen);
        return RESULT_NOT_SUPPORTED;
    }
    int seen = 0;
};

// Each step counts the variant up by the track; a negative hint fails after
// scribbling over the variant.
class TaggingMetadataConverter : public CMetadataConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("tmdc");

    int Convert(CMediaSample* input, int track, CMediaSample*& output, int& variant, int& pending) override {
        output = nullptr;
        pending = 0;
        if (input == nullptr) return 1;
        if (input->GetHint() < 0) {
            variant = -99;
            return RESULT_FORMAT_ERROR;
        }
        variant += track;
        output = new CVideoSample(0, input->GetDuration(), 0);
        return 0;
    }
};

// Keeps the last sample written and hands it out once, through the base step.
class HoldingMetadataConverter : public CMetadataConverter {
public:
    ~HoldingMetadataConverter() override { ReleaseReference(held); }
    int CoreWriteSample(CMediaSample* sample) override {
        ++writes;
        ReleaseReference(held);
        held = AddReference(sample);
        return RESULT_OK;
    }
    int CoreReadSample(CMediaSample*& out) override {
        out = held;
        held = nullptr;
        return RESULT_OK;
    }
    CMediaSample* held = nullptr;
    int writes = 0;
};

TEST(FilterValues, AnalyzersAndMetadataConvertersComeFromTheirOwnInventories) {
    static const bool registered = [] {
        CComponentInventory<CComponentFactory<CVideoAnalyzer>>::AddComponent<CountingVideoAnalyzer>("video");
        CComponentInventory<CComponentFactory<CAudioAnalyzer>>::AddComponent<CountingAudioAnalyzer>("audio");
        CComponentInventory<CComponentFactory<CMetadataAnalyzer>>::AddComponent<CountingMetadataAnalyzer>(
            "metadata");
        CComponentInventory<CComponentFactory<CMetadataConverter>>::AddComponent<TaggingMetadataConverter>(
            "tagging");
        return true;
    }();
    ASSERT_TRUE(registered);
    const uint32_t ids[] = {CountingVideoAnalyzer::ComponentID, CountingAudioAnalyzer::ComponentID,
                            CountingMetadataAnalyzer::ComponentID, TaggingMetadataConverter::ComponentID};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VideoAnalyzer::Create(ids[i]) == nullptr, i != 0);
        EXPECT_EQ(AudioAnalyzer::Create(ids[i]) == nullptr, i != 1);
        EXPECT_EQ(MetadataAnalyzer::Create(ids[i]) == nullptr, i != 2);
        EXPECT_EQ(MetadataConverter::Create(ids[i]) == nullptr, i != 3);
    }
    VideoAnalyzer video = VideoAnalyzer::Create(ids[0]);
    EXPECT_NE(nullptr, dynamic_cast<CountingVideoAnalyzer*>(static_cast<CVideoAnalyzer*>(video)));
    EXPECT_EQ(1, static_cast<CObject*>(video)->GetReferenceCount());
    EXPECT_TRUE(MetadataConverter::Create(FourCharCode("nope")) == nullptr);
}

TEST(FilterValues, AnalyzeRebindsOnSuccessAndTheResultWhateverItIs) {
    VideoAnalyzer video(new CountingVideoAnalyzer());
    VideoSample result = VideoSample::Create(0, 5, 0);
    // Nothing seen yet: the analyzer leaves no sample and the handle lets go of its own.
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, video.GetAnalysisResult(result));
    EXPECT_TRUE(result == nullptr);

    VideoSample in = VideoSample::Create(0, 3, 0);
    VideoSample out;
    int pending = 0;
    ASSERT_EQ(0, video.Analyze(in, out, pending));
    ASSERT_FALSE(out == nullptr);
    EXPECT_EQ(3, out.GetDuration());
    EXPECT_EQ(1, static_cast<CObject*>(out)->GetReferenceCount());
    VideoSample kept = out;
    in.SetHint(-1);
    EXPECT_EQ(RESULT_FORMAT_ERROR, video.Analyze(in, out, pending));
    EXPECT_TRUE(static_cast<CVideoSample*>(out) == static_cast<CVideoSample*>(kept));
    EXPECT_EQ(0, video.GetAnalysisResult(result));
    ASSERT_FALSE(result == nullptr);
    EXPECT_EQ(1, result.GetHint());

    MetadataAnalyzer metadata(new CountingMetadataAnalyzer());
    MediaSample sample(new CVideoSample(0, 2, 0));
    MediaSample analysed;
    ASSERT_EQ(0, metadata.Analyze(sample, analysed, pending));
    ASSERT_FALSE(analysed == nullptr);
    EXPECT_EQ(1, metadata.Analyze(MediaSample(), analysed, pending));
    EXPECT_TRUE(analysed == nullptr);
    MediaSample found;
    EXPECT_EQ(RESULT_NOT_SUPPORTED, metadata.GetAnalysisResult(found));
    ASSERT_FALSE(found == nullptr);
    EXPECT_EQ(1, found.GetHint());
    EXPECT_EQ(1, static_cast<CObject*>(found)->GetReferenceCount());

    AudioAnalyzer audio(new CountingAudioAnalyzer());
    auto* counting = dynamic_cast<CountingAudioAnalyzer*>(static_cast<CAudioAnalyzer*>(audio));
    pending = 7;
    EXPECT_EQ(0, audio.Analyze(AudioSample::Create(3, 1024), pending));
    EXPECT_EQ(7, counting->seenPending);
    EXPECT_EQ(0, pending);
    EXPECT_EQ(0, audio.Analyze(AudioSample::Create(2, 1024), pending));
    AudioSample total;
    EXPECT_EQ(0, audio.GetAnalysisResult(total));
    ASSERT_FALSE(total == nullptr);
    EXPECT_EQ(5, total.GetPackets());
}

TEST(FilterValues, MetadataConvertCopiesTheVariantBackOnlyOnSuccess) {
    MetadataConverter converter(new TaggingMetadataConverter());
    MediaSample in(new CVideoSample(0, 4, 0));
    MediaSample out;
    int variant = 5;
    int pending = 0;
    ASSERT_EQ(0, converter.Convert(in, 3, out, variant, pending));
    EXPECT_EQ(8, variant);
    ASSERT_FALSE(out == nullptr);
    EXPECT_EQ(4, out.GetDuration());
    MediaSample kept = out;
    in.SetHint(-1);
    EXPECT_EQ(RESULT_FORMAT_ERROR, converter.Convert(in, 3, out, variant, pending));
    EXPECT_EQ(8, variant);
    EXPECT_TRUE(static_cast<CMediaSample*>(out) == static_cast<CMediaSample*>(kept));
    // The short form: track 0, a variant of its own.
    in.SetHint(0);
    EXPECT_EQ(0, converter.Convert(in, out, pending));
    EXPECT_FALSE(static_cast<CMediaSample*>(out) == static_cast<CMediaSample*>(kept));

    // The base step writes, then reads one sample; a negative pending only reads.
    HoldingMetadataConverter* holding = new HoldingMetadataConverter();
    MetadataConverter through(holding);
    MediaSample first(new CVideoSample(0, 9, 0));
    MediaSample got;
    pending = 0;
    ASSERT_EQ(0, through.Convert(first, got, pending));
    EXPECT_TRUE(static_cast<CMediaSample*>(got) == static_cast<CMediaSample*>(first));
    EXPECT_EQ(1, holding->writes);
    pending = -1;
    EXPECT_EQ(1, through.Convert(first, got, pending));
    EXPECT_TRUE(got == nullptr);
    EXPECT_EQ(1, holding->writes);
    EXPECT_EQ(0, pending);
}

} // namespace
