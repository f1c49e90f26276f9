#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAssetCodecs;
class CAudioAssetReader;
class CAudioAssetWriter;
class CAudioIndexer;
class CAudioProperties;
class CContainerReader;
class CContainerWriter;
class CIndexer;
class CString;
class CSubtitleAssetReader;
class CSubtitleIndexer;
class CVideoAssetReader;
class CVideoAssetWriter;
class CVideoIndexer;
class CVideoProperties;
template <typename T> class RObject;

// One media file named by a path: opened for reading (probed and indexed on
// the indexer's thread) or created for writing as a ".mov" movie. Hands out
// the asset readers and track writers. Called from one thread; the progress
// callback runs on the indexer's thread.
class CAsset : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("Asst");
    using ProgressFunction = void (*)(double fraction, int state, void* user);

    CAsset();
    ~CAsset() override;

    int Open(const char* path);
    int Create(const char* path);
    int Begin();
    int End();
    bool GetIndexerFinished();
    void SetProgressFunction(ProgressFunction function, void* user);
    static int HandleIndexerProgress(void* asset, unsigned state, double seconds);
    void InternalProgressFunction(unsigned state, double seconds);
    void CalculateEstimatedMaxDuration();

public:
    // The longest track's duration in seconds, over every audio and video
    // track the indexer has (tracks without properties or time scale left out).
    static double LongestTrackSeconds(CIndexer* indexer);
    double GetEstimatedMaxDuration() const { return estimatedMaxDuration; }

    // With a reference added.
    CString* GetFilePath();
    // A new string: the chosen reader's format name; null without a reader.
    CString* GetContainerName();
    uint32_t GetContainerType();
    // The reader is its own property collection; with a reference added.
    CContainerReader* GetContainerMetadata();
    int GetIndexer(RObject<CIndexer>& out);
    int AudioTrackCount();
    int VideoTrackCount();
    int SubtitleTrackCount();
    int GetAudioTrack(int index, RObject<CAudioIndexer>& out);
    // Empty for a missing track; without an open file the handle is left as it was.
    int GetVideoTrack(int index, RObject<CVideoIndexer>& out);
    int GetSubtitleTrack(int index, RObject<CSubtitleIndexer>& out);
    double GetVideoDurationInSeconds(int index);
    double GetAudioDurationInSeconds(int index);
    double GetSubtitleDurationInSeconds(int index);
    int WaitForMedia(int timeoutMs);

    int CreateVideoReader(RObject<CVideoAssetReader>& out, CAssetCodecs* inventory, int index);
    // The code is kept by the reader, not used.
    int CreateSubtitleReader(RObject<CSubtitleAssetReader>& out, CAssetCodecs* inventory, int index,
                             uint32_t code);
    int CreatePassThruAudioReader(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory, int index);
    // A format or rate of 0 keeps the decoded one.
    int CreateAudioReader(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory, int index,
                          uint32_t format, int sampleRate);
    int CreateAudioReaderForFloat32StereoOutput(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory,
                                                int sampleRate);
    int CreateAudioReaderForShort16StereoOutput(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory,
                                                int sampleRate);
    int CreateAudioReaderForFloat32MonoOutput(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory,
                                              int sampleRate, int index);
    // The writer's track joins the movie at Begin, in the order the writers
    // were made, described by the writer's output properties then: begin a
    // compressing writer first, so that the track carries the encoder's
    // configuration. PCM tracks are stored as asked.
    int CreateAudioWriter(RObject<CAudioAssetWriter>& out, CAudioProperties* properties,
                          CAssetCodecs* inventory);
    // The writer's track joins the movie at Begin, described by the writer's
    // output properties then: begin the writer first, so that the track
    // carries its compressor's description. A second one: RESULT_ARRAY_FULL.
    int CreateVideoWriter(RObject<CVideoAssetWriter>& out, CVideoProperties* properties,
                          CAssetCodecs* inventory);

    static void SetPcmAudioSizingProperties(CAudioProperties* properties);
    static int GetDecompressorOutputProperties(RObject<CAudioProperties>& out, CAssetCodecs* inventory,
                                               CIndexer* indexer, int index);
    static int MakePassthroughForTrack(CAudioAssetReader* reader, int track);
    static int MakeStereoOutput(CAudioAssetReader* reader);
    static int MakeStereoOutput(CAudioAssetReader* reader, int track);
    static int TryDolbyProLogicIIDownmixToStereo(CAudioAssetReader* reader, int track);
    static int MakeMonoOutput(CAudioAssetReader* reader);
    // labels[k] is the channel carrying label k (1..15), -1 where none does.
    static int GetLabelsForProperties(int8_t* labels, int* count, const CAudioProperties* properties);

    CAsset(const CAsset&) = delete;
    CAsset& operator=(const CAsset&) = delete;

private:
    int addPendingTracks();
    void dropPendingWriters();
    int createStereoReader(RObject<CAudioAssetReader>& out, CAssetCodecs* inventory, uint32_t format,
                           int sampleRate);

    CString* path = nullptr;
    CIndexer* indexer = nullptr;
    CContainerReader* containerReader = nullptr;
    CContainerWriter* containerWriter = nullptr;
    // Made by CreateVideoWriter, its track not yet added (Begin adds it).
    CVideoAssetWriter* videoWriter = nullptr;
    // Made by CreateAudioWriter, their tracks not yet added (Begin adds them).
    std::vector<CAudioAssetWriter*> audioWriters;
    // Read on the indexer's thread.
    std::atomic<ProgressFunction> progressFunction{nullptr};
    std::atomic<void*> progressUser{nullptr};
    std::atomic<double> estimatedMaxDuration{0.0};
};

void CreateAsset(RObject<CAsset>& asset);

} // namespace Orvelle::Kiv
