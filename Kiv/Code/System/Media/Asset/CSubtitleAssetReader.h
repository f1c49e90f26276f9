#pragma once

#include "Media/Asset/CAssetReader.h"

#include <cstdint>

struct pxBuffer;

namespace Orvelle::Kiv {

class CGraphicsContext;
class CString;
class CSubtitleConverter;
class CSubtitleIndexer;
class CSubtitleProperties;
class CSubtitleSample;
class CVideoProperties;

// One subtitle picture as the first-generation readers hand it out: time in
// seconds, the subtitle sample and the properties of its track.
class CSubtitleAssetSample : public CAssetSample {
public:
    static constexpr uint32_t TypeId = FourCharCode("Sasm");

    CSubtitleAssetSample() : CAssetSample(TypeId) {}
    ~CSubtitleAssetSample() override;

    // Both referenced; the third value is not used.
    int SetSubtitleSample(CSubtitleProperties* properties, CSubtitleSample* sample, uint32_t unused,
                          int track);
    // With a reference added, or null.
    int GetSubtitleSample(CSubtitleSample*& out) const;
    CSubtitleProperties* GetProperties() const;
    // In the track's time scale, 0 without a sample.
    int64_t GetSampleTime() const;
    int GetDuration() const;
    int GetText(CString*& text) const;
    bool HasImage() const;
    // Retained for the caller, or null.
    pxBuffer* CopyImageBufferRef() const;

    CSubtitleAssetSample(const CSubtitleAssetSample&) = delete;
    CSubtitleAssetSample& operator=(const CSubtitleAssetSample&) = delete;

private:
    CSubtitleSample* sample = nullptr;
    CSubtitleProperties* properties = nullptr;
};

// The subtitle track of an asset as pictures of a given size: the first
// registered converter that draws the track's format turns its samples into
// pictures, and each picture becomes an asset sample.
class CSubtitleAssetReader : public CAssetReader {
public:
    CSubtitleAssetReader(CAssetCodecs* inventory, CIndexer* indexer, int index, uint32_t code);
    ~CSubtitleAssetReader() override;

    // The context referenced; the size of the pictures and the caption channel to draw.
    int Init(CGraphicsContext* context, int width, int height, int captionChannel);
    // RESULT_NULL_POINTER before Init.
    int Begin() override;
    int End() override;
    // Finds the picture on show at time (in the track's time scale), waiting
    // for the index up to timeoutMs.
    int Seek(int64_t time, int mode, int timeoutMs) override;
    int DoSeek(int64_t time);
    int GetSubtitleAssetSampleForTime(int64_t time, CSubtitleAssetSample*& out, int mode);
    // RESULT_BEYOND_END_OF_SAMPLES after the last picture.
    int GetNextSubtitleAssetSample(CSubtitleAssetSample*& out, int mode);
    int CreateSubtitleAssetSampleFromSubtitleSample(CSubtitleAssetSample*& out, CSubtitleSample* sample);
    // The track's properties with a reference; RESULT_NULL_POINTER without.
    int GetProperties(CSubtitleProperties*& out);
    // A fresh converter for the track; the first failure is returned.
    int RebuildConverter();

    CSubtitleAssetReader(const CSubtitleAssetReader&) = delete;
    CSubtitleAssetReader& operator=(const CSubtitleAssetReader&) = delete;

private:
    int Convert(CSubtitleSample*& out);
    void Hand(CSubtitleAssetSample* sample);

    int subtitleIndex;
    CSubtitleIndexer* subtitleIndexer = nullptr;
    CSubtitleConverter* converter = nullptr;
    CVideoProperties* outputProperties = nullptr;
    CSubtitleProperties* sourceProperties = nullptr;
    uint32_t code;
    CGraphicsContext* graphicsContext = nullptr;
    CSubtitleAssetSample* pending = nullptr;
    int width = 640;
    int height = 360;
    int captionChannel = 0;
    int nextSample = 0;
    bool ended = false;
    CSubtitleAssetSample* previous = nullptr;
    CSubtitleAssetSample* current = nullptr;
};

} // namespace Orvelle::Kiv
