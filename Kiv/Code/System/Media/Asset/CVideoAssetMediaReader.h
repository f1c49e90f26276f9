#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <deque>

namespace Orvelle::Kiv {

class CIndexer;
class CMetadata;
class CMetadataDeformatter;
class CVideoDecompressor;
class CVideoIndexer;
class CVideoProperties;
class CVideoSample;
template <typename T> class CGenericQueue;

// Decodes one video media of an indexed file and hands its pictures out in
// presentation order at asked times (absolute media time). Each picture gets
// back the frame number, picture type, trim, hint and metadata of the stored
// sample it came from, whatever order the decoder returns them in. Seeks a
// little ahead keep the decoder running; others restart it at a key frame.
class CVideoAssetMediaReader : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("Vamr");
    // Stored samples fed and not yet matched to a picture.
    static constexpr int DecompressorListSize = 100;
    static constexpr int MetadataQueueSize = 256;
    // How far ahead a seek lets decoding simply continue.
    static constexpr int ContinueWindow = 15;

    CVideoAssetMediaReader(CVideoDecompressor* decompressor, CIndexer* indexer, int videoIndex);
    ~CVideoAssetMediaReader() override;

    virtual int Begin();
    virtual int End();
    // Mode 0: the picture at the time; odd: the nearer key frame (ties go
    // back); even: the key frame at or before. rebuild asks the caller for a
    // fresh decoder and another seek.
    virtual int Seek(int64_t time, int mode, bool& rebuild);
    virtual int GetNextSample(CVideoSample*& picture);
    virtual int64_t GetNextSampleTime();

    int GetSampleAtTime(int64_t time, CVideoSample*& sample, int& index);
    int ReadNextUncompressedSample(CVideoSample*& sample);
    // The stored metadata of the sample, with a movie's time code loaded and
    // the time code of its container's carriage (MXF, GXF, LXF, DV, SEI ...)
    // added as a plain 'ltc ' or 'vtc1' element.
    int ReadSampleMetadata(CVideoSample* sample);
    int CountFramesToIFrame(int index, int step, int& count);
    bool SamplesExistAfterSampleButBeforeTime(const CVideoSample* picture, int64_t time);
    // With a reference added.
    CVideoProperties* GetProperties();
    bool GetMetadataEnabled();
    int SetMetadataEnabled(bool enabled);
    int GetCurrentSampleIndex() const { return currentSampleIndex; }
    // Decoder restarts so far (reads of the state only).
    int GetRestartCount() const { return restartCount; }

    static bool MediaSampleContainsTime(const CVideoSample* sample, int64_t time);

    CVideoAssetMediaReader(const CVideoAssetMediaReader&) = delete;
    CVideoAssetMediaReader& operator=(const CVideoAssetMediaReader&) = delete;

protected:
    int ReadAndDecompressSample(CVideoSample*& picture, bool& more);
    int DecompressSample(CVideoSample* sample, CVideoSample*& picture, int& flags);
    void DrainDecompressor();

    CIndexer* indexer;
    int32_t videoIndex;
    CVideoIndexer* videoIndexer = nullptr;
    CVideoDecompressor* decompressor;
    int32_t currentSampleIndex = -1;
    int64_t nextPresentationTime = 0;
    std::deque<CVideoSample*> decompressorList;
    CGenericQueue<CMetadata>* metadataQueue;
    // The time-code actions, run on each sample's metadata (under the reader's lock).
    CMetadataDeformatter* deformatter;
    int64_t expectedPresentationTime = 0;
    bool metadataEnabled = false;
    // A sample the busy decoder could not take yet: fed on the next step.
    CVideoSample* heldSample = nullptr;
    bool refeeding = false;
    int restartCount = 0;
};

// Pictures in backward order: each group is decoded forward once into a
// small cache and served from it, one picture per mode-0 seek.
class CVideoAssetReverseMediaReader : public CVideoAssetMediaReader {
public:
    static constexpr int FrameCacheSize = 16;

    CVideoAssetReverseMediaReader(CVideoDecompressor* decompressor, CIndexer* indexer, int videoIndex);
    ~CVideoAssetReverseMediaReader() override;

    int Begin() override;
    int End() override;
    int Seek(int64_t time, int mode, bool& rebuild) override;
    int GetNextSample(CVideoSample*& picture) override;
    int64_t GetNextSampleTime() override;

private:
    int ProcessOneFrame(CVideoSample*& shown);
    int SeekToIFrameBeforeTime(int64_t time);
    void ClearCache();

    std::deque<CVideoSample*> frameCache;
    int64_t wantedTime = 0;
    int32_t wantedSampleIndex = -1;
    int64_t referenceTime = INT64_MIN + 1;
    bool delivered = false;
};

} // namespace Orvelle::Kiv
