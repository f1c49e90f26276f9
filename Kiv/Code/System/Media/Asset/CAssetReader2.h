#pragma once

#include "CObject.h"

#include <atomic>
#include <cstdint>

namespace Orvelle::Kiv {

class CAssetAudioComposition;
class CAssetAudioDecompressor;
class CAssetAudioIndexer;
class CAssetAudioMixer;
class CAssetSubtitleConverter;
class CAssetVideoDecompressor;
class CAssetVideoIndexer;
class CAudioIndexer;
class CAudioProperties;
class CContainerReader;
class CIndexer;
class CString;
class CSubtitleIndexer;
class CVideoIndexer;
template <typename T> class RObject;

// One media file opened by path: indexes it on a thread of its own and hands
// out compressed and decompressing readers per track, and stereo or mono mixes
// of all its audio.
class CAssetReader2 : public CObject {
public:
    using ProgressFunction = void (*)(double fraction, int state, void* user);

    CAssetReader2();
    ~CAssetReader2() override;

    static CAssetReader2* Create(const CString* path);

    int Open(const CString* path);
    void SetProgressFunction(ProgressFunction function, void* user);

    CString* GetPath();
    CContainerReader* GetContainerReader();
    bool GetIndexerFinished();
    double GetEstimatedMaxDuration() const { return estimatedMaxDuration; }
    bool WaitForMedia(int milliseconds);

    int GetVideoMediaCount();
    int GetAudioMediaCount();
    int GetSubtitleMediaCount();
    CVideoIndexer* GetVideoIndexer(int index);
    CAudioIndexer* GetAudioIndexer(int index);
    CSubtitleIndexer* GetSubtitleIndexer(int index);

    CAssetVideoIndexer* CreateCompressedVideoReader(int index);
    CAssetVideoDecompressor* CreateDecompressedVideoReader(int index);
    // Bitmaps of the subtitle track's samples; not begun, the caller owns it.
    CAssetSubtitleConverter* CreateSubtitleConverter(int index);
    // Bitmaps of the closed captions the video track carries; not begun, the caller owns it.
    CAssetSubtitleConverter* CreateCaptionConverter(int index);
    CAssetAudioIndexer* CreateCompressedAudioReader(int index);
    CAssetAudioDecompressor* CreateDecompressedAudioReader(int index);
    CAssetAudioDecompressor* CreateDecompressedAudioReader(int index, uint32_t format, int sampleRate);
    CAssetAudioComposition* CreateCompositionAudioReader(CAssetAudioDecompressor* decompressor);
    CAssetAudioComposition* CreateDecompressedStereoAudioReader(uint32_t format, int sampleRate);
    CAssetAudioComposition* CreateDecompressedStereoFloat32AudioReader(int sampleRate);
    CAssetAudioComposition* CreateDecompressedMonoAudioReader(uint32_t format, int sampleRate);
    CAssetAudioComposition* CreateDecompressedMonoFloat32AudioReader(int index, int sampleRate);

    // Mixing rules, for a composition or for a mixer.
    static int MakeMonoOutput(CAssetAudioComposition* target);
    static int MakeMonoOutput(CAssetAudioMixer* target);
    static int MakeStereoOutput(CAssetAudioComposition* target);
    static int MakeStereoOutput(CAssetAudioMixer* target);
    static int MakeStereoOutput(CAssetAudioComposition* target, int track);
    static int MakeStereoOutput(CAssetAudioMixer* target, int track);
    static int TryDolbyProLogicIIDownmixToStereo(CAssetAudioComposition* target, int track);
    static int TryDolbyProLogicIIDownmixToStereo(CAssetAudioMixer* target, int track);
    static int MakePassthroughForTrack(CAssetAudioComposition* target, int track);
    static int MakePassthroughForTrack(CAssetAudioMixer* target, int track);
    static int MapChannelsForTrack(CAssetAudioComposition* target, int track);
    static int MapChannelsForTrack(CAssetAudioMixer* target, int track);

    // labels[k] is the channel carrying label k (-1 when none); count is the
    // number of channels labelled 1 to 15.
    static int GetLabelsForProperties(int8_t* labels, int* count, const CAudioProperties* properties);

    CAssetReader2(const CAssetReader2&) = delete;
    CAssetReader2& operator=(const CAssetReader2&) = delete;

private:
    static int HandleIndexerProgress(void* user, unsigned state, double seconds);
    void InternalProgressFunction(unsigned state, double seconds);
    void CalculateEstimatedMaxDuration();
    CAssetAudioComposition* CreateMixedAudioReader(uint32_t format, int sampleRate, int channels);

    CString* path = nullptr;
    CContainerReader* containerReader = nullptr;
    CIndexer* indexer = nullptr;
    // Read on the indexer's thread.
    std::atomic<ProgressFunction> progressFunction{nullptr};
    std::atomic<void*> progressUser{nullptr};
    std::atomic<double> estimatedMaxDuration{0.0};
};

// Puts a new reader with nothing open into the handle.
void CreateAssetReader(RObject<CAssetReader2>& reader);

} // namespace Orvelle::Kiv
