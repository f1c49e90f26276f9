#pragma once

#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/Filter/AudioConverters/CAudioFanInConverter.h"
#include "Media/Filter/AudioConverters/CConverterTrack.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "Media/Filter/CAnalyzers.h"
#include "Media/Filter/CAudioFilter.h"
#include "Media/Filter/CFilter.h"
#include "Media/Filter/CMetadataConverter.h"
#include "Media/Filter/CVideoFilter.h"
#include "Media/Filter/VideoCompressors/CCompressorVariant.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoCompressors/CVideoFanOutCompressor.h"
#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "Media/MediaValues.h"
#include "Media/Subtitle/CaptionBitmapConverter.h"
#include "Media/Subtitle/SubtitleConverter.h"

// Value handles over the filter components. Every filter handle is also a
// Properties view of its component's settings bag. The handles forward
// without testing for an empty handle; callers test the handle first. The
// common handle members come from KIV_VALUE_HANDLE (MediaValues.h).

// Create(id) from the kind's own inventory; empty when no factory has the id.
#define KIV_FILTER_CREATE(Name, Class)                                                                       \
    static Name Create(unsigned id) {                                                                        \
        return Name(CComponentInventory<CComponentFactory<Class>>::CreateInstance(id));                      \
    }

namespace Orvelle::Kiv {

namespace FilterValuesDetail {

// Runs one step of a component and rebinds out only on success: the handle
// adopts the reference the component gave with the sample it left there.
template <class Handle, class Sample, class Step> int StepInto(Handle& out, Step step) {
    Sample* produced = out;
    const int result = step(produced);
    if (result >= 0) out = produced;
    return result;
}

// Hands the handle's sample in and rebinds the handle to what the component
// leaves there, whatever the result (a new sample comes with the component's
// reference; the same one changes nothing).
template <class Handle, class Sample, class Step> int ResultInto(Handle& handle, Step step) {
    Sample* found = handle;
    const int result = step(found);
    handle = found;
    return result;
}

} // namespace FilterValuesDetail

class Filter : public Object<CFilterBase>, public Properties {
public:
    Filter() : BaseObject(), Object<CFilterBase>(), Properties() {}
    // Adopts the caller's reference.
    Filter(CFilterBase* pointer) : BaseObject(pointer), Object<CFilterBase>(pointer), Properties(pointer) {}
    Filter(const Filter& other) : BaseObject(other), Object<CFilterBase>(other), Properties(other) {}
    ~Filter() override = default;
    Filter& operator=(CFilterBase* pointer) {
        Object<CFilterBase>::operator=(pointer);
        SetPropertiesView(pointer);
        return *this;
    }
    Filter& operator=(const Filter& other) {
        Object<CFilterBase>::operator=(other);
        SetPropertiesView(other.GetProperties());
        return *this;
    }
    static Filter FromObject(CFilterBase* pointer) { return Filter(AddReference(pointer)); }

    int Begin() { return typed->Begin(); }
    int End() { return typed->End(); }
    unsigned GetInputFormat() const { return typed->GetInputFormat(); }
    unsigned GetOutputFormat() const { return typed->GetOutputFormat(); }
    int SetOutputFormat(unsigned format) { return typed->SetOutputFormat(format); }

protected:
    // Every binding of a typed layer passes through here, so the bag view
    // follows the component.
    void SetTyped(CFilterBase* pointer) {
        Object<CFilterBase>::SetTyped(pointer);
        SetPropertiesView(pointer);
    }
};

class VideoFilter : public Object<CVideoFilter, Filter> {
    using Layer = Object<CVideoFilter, Filter>;
    KIV_VALUE_HANDLE(VideoFilter, CVideoFilter, Layer)

public:
    using GetInputFunction = int (*)(VideoSample& sample, int value, void* data);
    using ReceiveOutputFunction = int (*)(VideoSample sample, void* data);
    // The shape of the adapter stored in a component's input slot.
    using GetInputAdapter = FilterInputAdapter;

    VideoProperties GetInputProperties() const {
        return VideoProperties::FromObject(const_cast<CVideoProperties*>(typed->GetInputProperties()));
    }
    VideoProperties GetOutputProperties() const {
        return VideoProperties::FromObject(const_cast<CVideoProperties*>(typed->GetOutputProperties()));
    }
    int SetInputProperties(const VideoProperties& properties) {
        return typed->SetInputProperties(static_cast<CVideoProperties*>(properties));
    }
    int Evaluate(const VideoProperties& properties) const {
        return typed->Evaluate(static_cast<CVideoProperties*>(properties));
    }

    int SetGetInputCallback(GetInputFunction function, void* data);
    int SetReceiveOutputCallback(ReceiveOutputFunction function, void* data);

    static int GetInput(CMediaSample*& slot, int value, void* function, void* data);
    static int ReceiveOutput(CFilterBase* filter, CMediaSample* sample, void* function, void* data);
};

class AudioFilter : public Object<CAudioFilter, Filter> {
    using Layer = Object<CAudioFilter, Filter>;
    KIV_VALUE_HANDLE(AudioFilter, CAudioFilter, Layer)

public:
    using GetInputFunction = int (*)(AudioSample& sample, int value, void* data);
    using ReceiveOutputFunction = int (*)(AudioSample sample, void* data);
    using GetInputAdapter = VideoFilter::GetInputAdapter;

    AudioProperties GetInputProperties() const {
        return AudioProperties::FromObject(const_cast<CAudioProperties*>(typed->GetInputProperties()));
    }
    AudioProperties GetOutputProperties() const {
        return AudioProperties::FromObject(const_cast<CAudioProperties*>(typed->GetOutputProperties()));
    }
    int SetInputProperties(const AudioProperties& properties) {
        return typed->SetInputProperties(static_cast<CAudioProperties*>(properties));
    }

    int SetGetInputCallback(GetInputFunction function, void* data);
    int SetReceiveOutputCallback(ReceiveOutputFunction function, void* data);

    static int GetInput(CMediaSample*& slot, int value, void* function, void* data);
    static int ReceiveOutput(CFilterBase* filter, CMediaSample* sample, void* function, void* data);
};

class MetadataFilter : public Object<CMetadataFilter, Filter> {
    using Layer = Object<CMetadataFilter, Filter>;
    KIV_VALUE_HANDLE(MetadataFilter, CMetadataFilter, Layer)

public:
    VideoProperties GetInputProperties() const {
        return VideoProperties::FromObject(const_cast<CVideoProperties*>(typed->GetInputProperties()));
    }
    VideoProperties GetOutputProperties() const {
        return VideoProperties::FromObject(const_cast<CVideoProperties*>(typed->GetOutputProperties()));
    }
    int SetInputProperties(const VideoProperties& properties) {
        return typed->SetInputProperties(static_cast<CVideoProperties*>(properties));
    }
};

class SubtitleFilter : public Object<CSubtitleFilter, Filter> {
    using Layer = Object<CSubtitleFilter, Filter>;
    KIV_VALUE_HANDLE(SubtitleFilter, CSubtitleFilter, Layer)

public:
    SubtitleProperties GetInputProperties() const {
        return SubtitleProperties::FromObject(const_cast<CSubtitleProperties*>(typed->GetInputProperties()));
    }
    SubtitleProperties GetOutputProperties() const {
        return SubtitleProperties::FromObject(const_cast<CSubtitleProperties*>(typed->GetOutputProperties()));
    }
    int SetInputProperties(const SubtitleProperties& properties) {
        return typed->SetInputProperties(static_cast<CSubtitleProperties*>(properties));
    }
};

// --- video components ---

class VideoCompressor : public Object<CVideoCompressor, VideoFilter> {
    using Layer = Object<CVideoCompressor, VideoFilter>;
    KIV_VALUE_HANDLE(VideoCompressor, CVideoCompressor, Layer)

public:
    KIV_FILTER_CREATE(VideoCompressor, CVideoCompressor)

    // The component always receives track 0.
    int Compress(const VideoSample& in, int, VideoSample& out, int& variant, int& pending) {
        return FilterValuesDetail::StepInto<VideoSample, CVideoSample>(
            out, [&](CVideoSample*& produced) { return typed->Compress(in, 0, produced, variant, pending); });
    }
    int Compress(const VideoSample& in, VideoSample& out, int& pending) {
        int variant = 0;
        return Compress(in, 0, out, variant, pending);
    }
};

class CompressorVariant : public Object<CCompressorVariant, VideoFilter> {
    using Layer = Object<CCompressorVariant, VideoFilter>;
    KIV_VALUE_HANDLE(CompressorVariant, CCompressorVariant, Layer)
};

class VideoFanOutCompressor : public Object<CVideoFanOutCompressor, VideoCompressor> {
    using Layer = Object<CVideoFanOutCompressor, VideoCompressor>;
    KIV_VALUE_HANDLE(VideoFanOutCompressor, CVideoFanOutCompressor, Layer)

public:
    KIV_FILTER_CREATE(VideoFanOutCompressor, CVideoFanOutCompressor)

    int GetVariantCount() { return typed->GetVariantCount(); }
    int GetVariantSampleCount(int variant) { return typed->GetVariantSampleCount(variant); }
    // variant is rebound to the new variant (empty when none came back), whatever the result.
    int AddVariant(CompressorVariant& variant) {
        CCompressorVariant* added = nullptr;
        const int result = typed->AddVariant(added);
        variant = added;
        return result;
    }
    // sample is rebound to what came back, whatever the result.
    int GetVariantSample(int variant, VideoSample& sample) {
        CVideoSample* produced = nullptr;
        const int result = typed->GetVariantSample(variant, produced);
        sample = produced;
        return result;
    }
};

class VideoDecompressor : public Object<CVideoDecompressor, VideoFilter> {
    using Layer = Object<CVideoDecompressor, VideoFilter>;
    KIV_VALUE_HANDLE(VideoDecompressor, CVideoDecompressor, Layer)

public:
    KIV_FILTER_CREATE(VideoDecompressor, CVideoDecompressor)
    // The best-scoring registered decompressor for the properties; empty when none.
    static VideoDecompressor Create(const VideoProperties& properties);

    int Decompress(const VideoSample& in, VideoSample& out, int& pending) {
        return FilterValuesDetail::StepInto<VideoSample, CVideoSample>(
            out, [&](CVideoSample*& produced) { return typed->Decompress(in, produced, pending); });
    }
};

class VideoConverter : public Object<CVideoConverter, VideoFilter> {
    using Layer = Object<CVideoConverter, VideoFilter>;
    KIV_VALUE_HANDLE(VideoConverter, CVideoConverter, Layer)

public:
    KIV_FILTER_CREATE(VideoConverter, CVideoConverter)

    int Convert(const VideoSample& in, int track, VideoSample& out, int& variant, int& pending) {
        return FilterValuesDetail::StepInto<VideoSample, CVideoSample>(out, [&](CVideoSample*& produced) {
            return typed->Convert(in, track, produced, variant, pending);
        });
    }
    int Convert(const VideoSample& in, VideoSample& out, int& pending) {
        int variant = 0;
        return Convert(in, 0, out, variant, pending);
    }
};

class VideoAnalyzer : public Object<CVideoAnalyzer, VideoFilter> {
    using Layer = Object<CVideoAnalyzer, VideoFilter>;
    KIV_VALUE_HANDLE(VideoAnalyzer, CVideoAnalyzer, Layer)

public:
    KIV_FILTER_CREATE(VideoAnalyzer, CVideoAnalyzer)

    int Analyze(const VideoSample& in, VideoSample& out, int& pending) {
        return FilterValuesDetail::StepInto<VideoSample, CVideoSample>(
            out, [&](CVideoSample*& produced) { return typed->Analyze(in, produced, pending); });
    }
    // result is rebound to what the analyzer leaves there, whatever the result.
    int GetAnalysisResult(VideoSample& result) {
        return FilterValuesDetail::ResultInto<VideoSample, CVideoSample>(
            result, [&](CVideoSample*& found) { return typed->GetAnalysisResult(found); });
    }
};

// --- audio components ---

class AudioCompressor : public Object<CAudioCompressor, AudioFilter> {
    using Layer = Object<CAudioCompressor, AudioFilter>;
    KIV_VALUE_HANDLE(AudioCompressor, CAudioCompressor, Layer)

public:
    KIV_FILTER_CREATE(AudioCompressor, CAudioCompressor)

    int Compress(const AudioSample& in, int, AudioSample& out, int& variant, int& pending) {
        return FilterValuesDetail::StepInto<AudioSample, CAudioSample>(
            out, [&](CAudioSample*& produced) { return typed->Compress(in, 0, produced, variant, pending); });
    }
    int Compress(const AudioSample& in, AudioSample& out, int& pending) {
        int variant = 0;
        return Compress(in, 0, out, variant, pending);
    }
};

class AudioDecompressor : public Object<CAudioDecompressor, AudioFilter> {
    using Layer = Object<CAudioDecompressor, AudioFilter>;
    KIV_VALUE_HANDLE(AudioDecompressor, CAudioDecompressor, Layer)

public:
    KIV_FILTER_CREATE(AudioDecompressor, CAudioDecompressor)
    static AudioDecompressor Create(const AudioProperties& properties);

    int Decompress(const AudioSample& in, AudioSample& out, int& pending) {
        return FilterValuesDetail::StepInto<AudioSample, CAudioSample>(
            out, [&](CAudioSample*& produced) { return typed->Decompress(in, produced, pending); });
    }
};

class AudioConverter : public Object<CAudioConverter, AudioFilter> {
    using Layer = Object<CAudioConverter, AudioFilter>;
    KIV_VALUE_HANDLE(AudioConverter, CAudioConverter, Layer)

public:
    KIV_FILTER_CREATE(AudioConverter, CAudioConverter)

    int Convert(const AudioSample& in, int track, AudioSample& out, int& variant, int& pending) {
        return FilterValuesDetail::StepInto<AudioSample, CAudioSample>(out, [&](CAudioSample*& produced) {
            return typed->Convert(in, track, produced, variant, pending);
        });
    }
    int Convert(const AudioSample& in, AudioSample& out, int& pending) {
        int variant = 0;
        return Convert(in, 0, out, variant, pending);
    }
};

class ConverterTrack : public Object<CConverterTrack, AudioConverter> {
    using Layer = Object<CConverterTrack, AudioConverter>;
    KIV_VALUE_HANDLE(ConverterTrack, CConverterTrack, Layer)
};

class AudioFanInConverter : public Object<CAudioFanInConverter, AudioConverter> {
    using Layer = Object<CAudioFanInConverter, AudioConverter>;
    KIV_VALUE_HANDLE(AudioFanInConverter, CAudioFanInConverter, Layer)

public:
    KIV_FILTER_CREATE(AudioFanInConverter, CAudioFanInConverter)

    int GetTrackCount() { return typed->GetTrackCount(); }
    // track is rebound to the new track, whatever the result.
    int AddTrack(ConverterTrack& track, const AudioProperties& properties) {
        CConverterTrack* added = nullptr;
        const int result = typed->AddTrack(added, static_cast<CAudioProperties*>(properties));
        track = added;
        return result;
    }
};

class AudioAnalyzer : public Object<CAudioAnalyzer, AudioFilter> {
    using Layer = Object<CAudioAnalyzer, AudioFilter>;
    KIV_VALUE_HANDLE(AudioAnalyzer, CAudioAnalyzer, Layer)

public:
    KIV_FILTER_CREATE(AudioAnalyzer, CAudioAnalyzer)

    int Analyze(const AudioSample& in, int& pending) { return typed->Analyze(in, pending); }
    int GetAnalysisResult(AudioSample& result) {
        return FilterValuesDetail::ResultInto<AudioSample, CAudioSample>(
            result, [&](CAudioSample*& found) { return typed->GetAnalysisResult(found); });
    }
};

// --- metadata components ---

class MetadataConverter : public Object<CMetadataConverter, MetadataFilter> {
    using Layer = Object<CMetadataConverter, MetadataFilter>;
    KIV_VALUE_HANDLE(MetadataConverter, CMetadataConverter, Layer)

public:
    KIV_FILTER_CREATE(MetadataConverter, CMetadataConverter)

    // variant goes in as it is and comes back only when the step succeeds.
    int Convert(const MediaSample& in, int track, MediaSample& out, int& variant, int& pending) {
        int stepVariant = variant;
        const int result =
            FilterValuesDetail::StepInto<MediaSample, CMediaSample>(out, [&](CMediaSample*& produced) {
                return typed->Convert(in, track, produced, stepVariant, pending);
            });
        if (result >= 0) variant = stepVariant;
        return result;
    }
    int Convert(const MediaSample& in, MediaSample& out, int& pending) {
        int variant = 0;
        return Convert(in, 0, out, variant, pending);
    }
};

class MetadataAnalyzer : public Object<CMetadataAnalyzer, MetadataFilter> {
    using Layer = Object<CMetadataAnalyzer, MetadataFilter>;
    KIV_VALUE_HANDLE(MetadataAnalyzer, CMetadataAnalyzer, Layer)

public:
    KIV_FILTER_CREATE(MetadataAnalyzer, CMetadataAnalyzer)

    int Analyze(const MediaSample& in, MediaSample& out, int& pending) {
        return FilterValuesDetail::StepInto<MediaSample, CMediaSample>(
            out, [&](CMediaSample*& produced) { return typed->Analyze(in, produced, pending); });
    }
    int GetAnalysisResult(MediaSample& result) {
        return FilterValuesDetail::ResultInto<MediaSample, CMediaSample>(
            result, [&](CMediaSample*& found) { return typed->GetAnalysisResult(found); });
    }
};

// --- subtitle components ---

class SubtitleConverter : public Object<CSubtitleConverter, SubtitleFilter> {
    using Layer = Object<CSubtitleConverter, SubtitleFilter>;
    KIV_VALUE_HANDLE(SubtitleConverter, CSubtitleConverter, Layer)

public:
    KIV_FILTER_CREATE(SubtitleConverter, CSubtitleConverter)

    int Convert(const SubtitleSample& in, SubtitleSample& out, bool& more) {
        return FilterValuesDetail::StepInto<SubtitleSample, CSubtitleSample>(
            out, [&](CSubtitleSample*& produced) { return typed->Convert(in, produced, more); });
    }
};

class CaptionBitmapConverter : public Object<CCaptionBitmapConverter, SubtitleConverter> {
    using Layer = Object<CCaptionBitmapConverter, SubtitleConverter>;
    KIV_VALUE_HANDLE(CaptionBitmapConverter, CCaptionBitmapConverter, Layer)

public:
    // The registered "CC" converter; empty when it is not registered.
    static CaptionBitmapConverter Create() {
        CSubtitleConverter* made = CComponentInventory<CComponentFactory<CSubtitleConverter>>::CreateInstance(
            CCaptionBitmapConverter::ComponentID);
        auto* converter = dynamic_cast<CCaptionBitmapConverter*>(made);
        if (converter == nullptr) ReleaseReference(made);
        return CaptionBitmapConverter(converter);
    }

    using SubtitleFilter::SetInputProperties;
    // Caption input described by the video it travels with.
    int SetInputProperties(const VideoProperties& properties) {
        return typed->SetInputProperties(static_cast<CVideoProperties*>(properties));
    }
    using SubtitleConverter::Convert;
    // The captions the picture's metadata carries.
    int Convert(const VideoSample& in, SubtitleSample& out, bool& more) {
        return FilterValuesDetail::StepInto<SubtitleSample, CSubtitleSample>(
            out, [&](CSubtitleSample*& produced) { return typed->Convert(in, produced, more); });
    }
};

} // namespace Orvelle::Kiv

#undef KIV_VALUE_HANDLE
#undef KIV_FILTER_CREATE
