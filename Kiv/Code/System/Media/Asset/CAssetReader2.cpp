#include "Media/Asset/CAssetReader2.h"

#include "Media/Asset/CAsset.h"

#include "CString.h"
#include "Console.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/Asset/AssetIndexing.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainer.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Float32 = FourCharCode("fl32");
// Single-precision sqrt(0.76) and sqrt(0.24): the surround matrix gains.
constexpr float SurroundNear = 0.8717798f;
constexpr float SurroundFar = 0.48989794f;

using enum AssetIndexing::Label;

// Lets one mixing rule drive a composition or a mixer.
class MixAdapter {
public:
    virtual ~MixAdapter() = default;
    virtual int ClearAllMappings() = 0;
    virtual int SetOutputChannelCount(int count) = 0;
    virtual CAudioProperties* GetProperties() = 0;
    virtual int GetSourceCount() = 0;
    virtual CAudioProperties* GetSourceProperties(int index) = 0;
    virtual int SetMapping(int source, int input, int output, float gain, float phase) = 0;
};

class CompositionMixAdapter final : public MixAdapter {
public:
    explicit CompositionMixAdapter(CAssetAudioComposition* target) : target(target) {}
    int ClearAllMappings() override { return target->ClearAllMappings(); }
    int SetOutputChannelCount(int count) override { return target->SetOutputChannelCount(count); }
    CAudioProperties* GetProperties() override { return target->GetProperties(); }
    int GetSourceCount() override { return target->GetAudioReaderCount(); }
    CAudioProperties* GetSourceProperties(int index) override {
        return target->GetAudioReaderProperties(index);
    }
    int SetMapping(int source, int input, int output, float gain, float phase) override {
        return target->SetMapping(source, input, output, gain, phase);
    }

private:
    CAssetAudioComposition* target;
};

class MixerMixAdapter final : public MixAdapter {
public:
    explicit MixerMixAdapter(CAssetAudioMixer* target) : target(target) {}
    int ClearAllMappings() override { return target->ClearAllMappings(); }
    int SetOutputChannelCount(int count) override { return target->SetOutputChannelCount(count); }
    CAudioProperties* GetProperties() override { return target->GetProperties(); }
    int GetSourceCount() override { return target->GetSourceCount(); }
    CAudioProperties* GetSourceProperties(int index) override { return target->GetSourceProperties(index); }
    int SetMapping(int source, int input, int output, float gain, float phase) override {
        return target->SetMapping(source, input, output, gain, phase);
    }

private:
    CAssetAudioMixer* target;
};

void LabelStereo(MixAdapter& mix) {
    RObject<CAudioProperties> output(mix.GetProperties());
    if (output == nullptr) return;
    output->SetChannelLabel(0, Left);
    output->SetChannelLabel(1, Right);
}

int ProLogicII(MixAdapter& mix, int s) {
    int result = mix.SetOutputChannelCount(2);
    if (result < 0) return result;
    RObject<CAudioProperties> output(mix.GetProperties());
    RObject<CAudioProperties> source(mix.GetSourceProperties(s));
    if (output == nullptr || source == nullptr) return RESULT_NULL_POINTER;
    const int channels = source->GetChannels();
    int left = 0, right = 1, centre = 2, ls = 4, rs = 5, lsd = 6, rsd = 7;
    for (int c = 0; c < channels; c++) {
        int label = 0;
        if (source->GetChannelLabel(c, label) < 0) continue;
        switch (label) {
        case Left:
            left = c;
            break;
        case Right:
            right = c;
            break;
        case Centre:
            centre = c;
            break;
        case LeftSurround:
            ls = c;
            break;
        case RightSurround:
            rs = c;
            break;
        case LeftSurroundDirect:
            lsd = c;
            break;
        case RightSurroundDirect:
            rsd = c;
            break;
        default:
            break;
        }
    }
    if (channels != 6 && channels != 8) return RESULT_ERROR;
    const float c = CAssetAudioMixer::DecibelToLinear(-3.0f);
    mix.SetMapping(s, left, 0, 1.0f, 0.0f);
    mix.SetMapping(s, right, 1, 1.0f, 0.0f);
    mix.SetMapping(s, centre, 0, c, 0.0f);
    mix.SetMapping(s, centre, 1, c, 0.0f);
    const int backLeft = channels == 6 ? ls : lsd;
    const int backRight = channels == 6 ? rs : rsd;
    if (channels == 8) {
        mix.SetMapping(s, ls, 0, 1.0f, 0.0f);
        mix.SetMapping(s, rs, 1, 1.0f, 0.0f);
    }
    mix.SetMapping(s, backLeft, 0, SurroundNear, -90.0f);
    mix.SetMapping(s, backLeft, 1, SurroundFar, 90.0f);
    mix.SetMapping(s, backRight, 0, SurroundFar, -90.0f);
    mix.SetMapping(s, backRight, 1, SurroundNear, 90.0f);
    LabelStereo(mix);
    return 0;
}

int StereoForSource(MixAdapter& mix, int s) {
    int result = mix.SetOutputChannelCount(2);
    if (result < 0) return result;
    RObject<CAudioProperties> output(mix.GetProperties());
    RObject<CAudioProperties> source(mix.GetSourceProperties(s));
    if (output == nullptr || source == nullptr) return RESULT_NULL_POINTER;
    int8_t labels[16];
    int labelled = 0;
    CAssetReader2::GetLabelsForProperties(labels, &labelled, source);
    const int channels = source->GetChannels();
    const auto has = [&](std::initializer_list<int> wanted) {
        return std::all_of(wanted.begin(), wanted.end(), [&](int k) { return labels[k] >= 0; });
    };
    if (channels == 1) {
        mix.SetMapping(s, 0, 0, 1.0f, 0.0f);
        mix.SetMapping(s, 0, 1, 1.0f, 0.0f);
    } else {
        const bool surround =
            (channels == 6 && has({1, 2, 3, 4, 5, 6})) || (channels == 8 && has({1, 2, 3, 4, 5, 6, 10, 11}));
        if (surround && ProLogicII(mix, s) == 0) return 0;
        if (labelled == 0) {
            mix.SetMapping(s, 0, 0, 1.0f, 0.0f);
            mix.SetMapping(s, 1, 1, 1.0f, 0.0f);
        } else {
            for (int k : {Left, LeftSurround, LeftCentre, LeftSurroundDirect})
                if (labels[k] >= 0) mix.SetMapping(s, labels[k], 0, 1.0f, 0.0f);
            for (int k : {Right, RightSurround, RightCentre, RightSurroundDirect})
                if (labels[k] >= 0) mix.SetMapping(s, labels[k], 1, 1.0f, 0.0f);
            for (int k : {Centre, CentreSurround}) {
                if (labels[k] < 0) continue;
                mix.SetMapping(s, labels[k], 0, 0.5f, 0.0f);
                mix.SetMapping(s, labels[k], 1, 0.5f, 0.0f);
            }
        }
    }
    LabelStereo(mix);
    return 0;
}

int StereoForEverySource(MixAdapter& mix, int sources) {
    for (int s = 0; s < sources; s++) {
        const int result = StereoForSource(mix, s);
        if (result < 0) return result;
    }
    return 0;
}

int Stereo(MixAdapter& mix) {
    int result = mix.ClearAllMappings();
    if (result < 0) return result;
    result = mix.SetOutputChannelCount(2);
    if (result < 0) return result;
    RObject<CAudioProperties> output(mix.GetProperties());
    if (output == nullptr) return RESULT_NULL_POINTER;
    const int sources = mix.GetSourceCount();
    if (sources <= 0) return RESULT_NOT_SUPPORTED;
    if (sources == 1) return StereoForSource(mix, 0);
    // Mono sources matched by their label; -1 where none carries it.
    int found[7] = {-1, -1, -1, -1, -1, -1, -1};
    for (int s = 0; s < sources; s++) {
        RObject<CAudioProperties> source(mix.GetSourceProperties(s));
        if (source == nullptr) return RESULT_NULL_POINTER;
        if (source->GetChannels() != 1) return StereoForEverySource(mix, sources);
        int label = 0;
        if (source->GetChannelLabel(0, label) < 0) continue;
        if (label == Left || label == Right || label == Centre || label == LeftSurround ||
            label == RightSurround)
            found[label] = s;
    }
    int& l = found[Left];
    int& r = found[Right];
    if (sources == 2) {
        if (l < 0 && r < 0) {
            l = 0;
            r = 1;
        } else if (l < 0) {
            l = 1 - r;
        } else if (r < 0) {
            r = 1 - l;
        }
        mix.SetMapping(l, 0, 0, 1.0f, 0.0f);
        mix.SetMapping(r, 0, 1, 1.0f, 0.0f);
    } else if (sources == 6) {
        int& c = found[Centre];
        int& ls = found[LeftSurround];
        int& rs = found[RightSurround];
        if (l < 0 && r < 0 && c < 0 && ls < 0 && rs < 0) {
            l = 0;
            r = 1;
            c = 2;
            ls = 4;
            rs = 5;
        } else if (l < 0 || r < 0 || c < 0 || ls < 0 || rs < 0) {
            return StereoForEverySource(mix, sources);
        }
        const float centre = CAssetAudioMixer::DecibelToLinear(-3.0f);
        mix.SetMapping(l, 0, 0, 1.0f, 0.0f);
        mix.SetMapping(r, 0, 1, 1.0f, 0.0f);
        mix.SetMapping(c, 0, 0, centre, 0.0f);
        mix.SetMapping(c, 0, 1, centre, 0.0f);
        mix.SetMapping(ls, 0, 0, SurroundNear, -90.0f);
        mix.SetMapping(ls, 0, 1, SurroundFar, 90.0f);
        mix.SetMapping(rs, 0, 0, SurroundFar, -90.0f);
        mix.SetMapping(rs, 0, 1, SurroundNear, 90.0f);
    } else {
        return StereoForEverySource(mix, sources);
    }
    LabelStereo(mix);
    return 0;
}

int Mono(MixAdapter& mix) {
    int result = mix.ClearAllMappings();
    if (result < 0) return result;
    result = mix.SetOutputChannelCount(1);
    if (result < 0) return result;
    RObject<CAudioProperties> output(mix.GetProperties());
    if (output == nullptr) return RESULT_NULL_POINTER;
    const int sources = mix.GetSourceCount();
    if (sources <= 0) return RESULT_NOT_SUPPORTED;
    for (int s = 0; s < sources; s++) {
        RObject<CAudioProperties> source(mix.GetSourceProperties(s));
        if (source == nullptr) return RESULT_NULL_POINTER;
        for (int c = 0; c < source->GetChannels(); c++) {
            result = mix.SetMapping(s, c, 0, 1.0f, 0.0f);
            if (result < 0) return result;
        }
    }
    return 0;
}

int Passthrough(MixAdapter& mix, int s) {
    RObject<CAudioProperties> source(mix.GetSourceProperties(s));
    RObject<CAudioProperties> output(mix.GetProperties());
    if (source == nullptr || output == nullptr) return RESULT_NULL_POINTER;
    const int channels = source->GetChannels();
    const int result = mix.SetOutputChannelCount(channels);
    if (result < 0) return result;
    for (int i = 0; i < channels; i++) {
        mix.SetMapping(s, i, i, 1.0f, 0.0f);
        int label = 0;
        if (source->GetChannelLabel(i, label) >= 0) output->SetChannelLabel(i, label);
    }
    output->SetChannels(channels);
    return 0;
}

template <typename Target, typename Adapter, typename Rule, typename... Args>
int Apply(Target* target, Rule rule, Args... args) {
    if (target == nullptr) return RESULT_NULL_POINTER;
    Adapter adapter(target);
    return rule(adapter, args...);
}

} // namespace

CAssetReader2::CAssetReader2() : CObject(0) {}

CAssetReader2::~CAssetReader2() {
    ReleaseReference(path);
    ReleaseReference(containerReader);
    if (indexer != nullptr) {
        indexer->End();
        indexer->Release();
    }
}

CAssetReader2* CAssetReader2::Create(const CString* path) {
    auto* reader = new CAssetReader2();
    if (reader->Open(path) < 0) {
        reader->Release();
        return nullptr;
    }
    return reader;
}

int CAssetReader2::Open(const CString* name) {
    if (name == nullptr || name->GetLength() == 0) return RESULT_NULL_POINTER;
    ReleaseReference(path);
    path = CString::Clone(name);
    const int result = AssetIndexing::OpenAndIndex(path, containerReader, indexer,
                                                   &CAssetReader2::HandleIndexerProgress, this);
    if (result >= 0) CalculateEstimatedMaxDuration();
    return result;
}

void CAssetReader2::SetProgressFunction(ProgressFunction function, void* user) {
    progressFunction = function;
    progressUser = user;
}

CString* CAssetReader2::GetPath() {
    return AddReference(path);
}

CContainerReader* CAssetReader2::GetContainerReader() {
    return AddReference(containerReader);
}

bool CAssetReader2::GetIndexerFinished() {
    return indexer != nullptr && indexer->GetState() == CIndexer::StateDone;
}

bool CAssetReader2::WaitForMedia(int milliseconds) {
    return containerReader != nullptr && containerReader->WaitForMedia(milliseconds);
}

int CAssetReader2::GetVideoMediaCount() {
    return indexer != nullptr ? indexer->GetVideoMediaCount() : 0;
}

int CAssetReader2::GetAudioMediaCount() {
    return indexer != nullptr ? indexer->GetAudioMediaCount() : 0;
}

int CAssetReader2::GetSubtitleMediaCount() {
    return indexer != nullptr ? indexer->GetSubtitleMediaCount() : 0;
}

CVideoIndexer* CAssetReader2::GetVideoIndexer(int index) {
    return indexer != nullptr ? indexer->GetVideoIndexer(index) : nullptr;
}

CAudioIndexer* CAssetReader2::GetAudioIndexer(int index) {
    return indexer != nullptr ? indexer->GetAudioIndexer(index) : nullptr;
}

CSubtitleIndexer* CAssetReader2::GetSubtitleIndexer(int index) {
    return indexer != nullptr ? indexer->GetSubtitleIndexer(index) : nullptr;
}

CAssetVideoIndexer* CAssetReader2::CreateCompressedVideoReader(int index) {
    return new CAssetVideoIndexer(indexer, index);
}

CAssetVideoDecompressor* CAssetReader2::CreateDecompressedVideoReader(int index) {
    return new CAssetVideoDecompressor(indexer, index);
}

CAssetSubtitleConverter* CAssetReader2::CreateSubtitleConverter(int index) {
    RObject<CAssetSubtitleIndexer> track(new CAssetSubtitleIndexer(this, index));
    return new CAssetSubtitleConverter(track);
}

CAssetSubtitleConverter* CAssetReader2::CreateCaptionConverter(int index) {
    RObject<CAssetCaptionIndexer> captions(new CAssetCaptionIndexer(this, index));
    return new CAssetSubtitleConverter(captions);
}

CAssetAudioIndexer* CAssetReader2::CreateCompressedAudioReader(int index) {
    return new CAssetAudioIndexer(indexer, index);
}

CAssetAudioDecompressor* CAssetReader2::CreateDecompressedAudioReader(int index) {
    return new CAssetAudioDecompressor(indexer, index);
}

CAssetAudioDecompressor* CAssetReader2::CreateDecompressedAudioReader(int index, uint32_t format,
                                                                      int sampleRate) {
    if (indexer == nullptr) return nullptr;
    auto* reader = new CAssetAudioDecompressor(indexer, index);
    if (reader->SetFormat(format) < 0 || reader->SetSampleRate(sampleRate) < 0) {
        reader->Release();
        return nullptr;
    }
    return reader;
}

CAssetAudioComposition* CAssetReader2::CreateCompositionAudioReader(CAssetAudioDecompressor* decompressor) {
    if (decompressor == nullptr) return nullptr;
    RObject<CAudioProperties> source(decompressor->GetProperties());
    if (source == nullptr) return nullptr;
    RObject<CAudioProperties> output(new CAudioProperties(source));
    auto* composition = new CAssetAudioComposition(output);
    if (composition->AddAudioReader(decompressor) < 0) {
        composition->Release();
        return nullptr;
    }
    MakePassthroughForTrack(composition, 0);
    return composition;
}

CAssetAudioComposition* CAssetReader2::CreateMixedAudioReader(uint32_t format, int sampleRate, int channels) {
    if (indexer == nullptr) return nullptr;
    RObject<CAudioProperties> output(new CAudioProperties());
    output->SetFormat(format);
    output->SetChannels(channels);
    const int bytes = output->GetBytesPerFrame();
    output->SetSampleRate(sampleRate);
    output->SetBitsPerSample(8 * (bytes / channels));
    output->SetBytesPerFrame(bytes);
    output->SetFramesPerPacket(1);
    output->SetBytesPerPacket(bytes);
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(output));
    for (int i = 0; i < indexer->GetAudioMediaCount(); i++) {
        RObject<CAssetAudioDecompressor> reader(new CAssetAudioDecompressor(indexer, i));
        // A mono mix takes what the decompressor gives when the format is refused.
        if (reader->SetFormat(format) < 0 && channels == 2) return nullptr;
        reader->SetSampleRate(sampleRate);
        if (reader->Begin() < 0) return nullptr;
        if (composition->AddAudioReader(reader) < 0) return nullptr;
    }
    const int result = channels == 2 ? MakeStereoOutput(composition.ObjectPointer())
                                     : MakeMonoOutput(composition.ObjectPointer());
    if (result < 0) return nullptr;
    return AddReference(composition.ObjectPointer());
}

CAssetAudioComposition* CAssetReader2::CreateDecompressedStereoAudioReader(uint32_t format, int sampleRate) {
    return CreateMixedAudioReader(format, sampleRate, 2);
}

CAssetAudioComposition* CAssetReader2::CreateDecompressedStereoFloat32AudioReader(int sampleRate) {
    return CreateDecompressedStereoAudioReader(Float32, sampleRate);
}

CAssetAudioComposition* CAssetReader2::CreateDecompressedMonoAudioReader(uint32_t format, int sampleRate) {
    return CreateMixedAudioReader(format, sampleRate, 1);
}

CAssetAudioComposition* CAssetReader2::CreateDecompressedMonoFloat32AudioReader(int index, int sampleRate) {
    RObject<CAudioProperties> output(new CAudioProperties());
    output->SetFormat(Float32);
    output->SetSampleRate(sampleRate);
    output->SetChannels(1);
    output->SetBitsPerSample(32);
    output->SetBytesPerFrame(4);
    output->SetFramesPerPacket(1);
    output->SetBytesPerPacket(4);
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(output));
    RObject<CAssetAudioDecompressor> reader(new CAssetAudioDecompressor(indexer, index));
    reader->SetFormat(Float32);
    reader->SetSampleRate(sampleRate);
    if (composition->AddAudioReader(reader) < 0) return nullptr;
    if (MakeMonoOutput(composition.ObjectPointer()) < 0) return nullptr;
    return AddReference(composition.ObjectPointer());
}

int CAssetReader2::MakeMonoOutput(CAssetAudioComposition* target) {
    return Apply<CAssetAudioComposition, CompositionMixAdapter>(target, Mono);
}

int CAssetReader2::MakeMonoOutput(CAssetAudioMixer* target) {
    return Apply<CAssetAudioMixer, MixerMixAdapter>(target, Mono);
}

int CAssetReader2::MakeStereoOutput(CAssetAudioComposition* target) {
    return Apply<CAssetAudioComposition, CompositionMixAdapter>(target, Stereo);
}

int CAssetReader2::MakeStereoOutput(CAssetAudioMixer* target) {
    return Apply<CAssetAudioMixer, MixerMixAdapter>(target, Stereo);
}

int CAssetReader2::MakeStereoOutput(CAssetAudioComposition* target, int track) {
    return Apply<CAssetAudioComposition, CompositionMixAdapter>(target, StereoForSource, track);
}

int CAssetReader2::MakeStereoOutput(CAssetAudioMixer* target, int track) {
    return Apply<CAssetAudioMixer, MixerMixAdapter>(target, StereoForSource, track);
}

int CAssetReader2::TryDolbyProLogicIIDownmixToStereo(CAssetAudioComposition* target, int track) {
    return Apply<CAssetAudioComposition, CompositionMixAdapter>(target, ProLogicII, track);
}

int CAssetReader2::TryDolbyProLogicIIDownmixToStereo(CAssetAudioMixer* target, int track) {
    return Apply<CAssetAudioMixer, MixerMixAdapter>(target, ProLogicII, track);
}

int CAssetReader2::MakePassthroughForTrack(CAssetAudioComposition* target, int track) {
    return Apply<CAssetAudioComposition, CompositionMixAdapter>(target, Passthrough, track);
}

int CAssetReader2::MakePassthroughForTrack(CAssetAudioMixer* target, int track) {
    return Apply<CAssetAudioMixer, MixerMixAdapter>(target, Passthrough, track);
}

int CAssetReader2::MapChannelsForTrack(CAssetAudioComposition* target, int track) {
    return MakePassthroughForTrack(target, track);
}

int CAssetReader2::MapChannelsForTrack(CAssetAudioMixer* target, int track) {
    return MakePassthroughForTrack(target, track);
}

int CAssetReader2::GetLabelsForProperties(int8_t* labels, int* count, const CAudioProperties* properties) {
    if (labels == nullptr || count == nullptr || properties == nullptr) return RESULT_NULL_POINTER;
    std::fill(labels, labels + 16, static_cast<int8_t>(-1));
    *count = 0;
    for (int c = 0; c < properties->GetChannels(); c++) {
        int label = 0;
        if (properties->GetChannelLabel(c, label) < 0 || label < 1 || label > 15) continue;
        labels[label] = static_cast<int8_t>(c);
        ++*count;
    }
    return 0;
}

int CAssetReader2::HandleIndexerProgress(void* user, unsigned state, double seconds) {
    if (user != nullptr) static_cast<CAssetReader2*>(user)->InternalProgressFunction(state, seconds);
    return 0;
}

void CAssetReader2::InternalProgressFunction(unsigned state, double seconds) {
    const ProgressFunction function = progressFunction;
    if (function == nullptr) return;
    function(AssetIndexing::ProgressFraction(state, seconds, estimatedMaxDuration), static_cast<int>(state),
             progressUser);
}

void CAssetReader2::CalculateEstimatedMaxDuration() {
    estimatedMaxDuration = CAsset::LongestTrackSeconds(indexer);
}

void CreateAssetReader(RObject<CAssetReader2>& reader) {
    // Made before the handle is touched: a failure leaves it as it was, and
    // no exception leaves the library.
    try {
        reader = new CAssetReader2();
    } catch (...) {
    }
}

} // namespace Orvelle::Kiv
