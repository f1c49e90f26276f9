#pragma once

#include "Media/Asset/CAssetMediaReader.h"

#include <cstdint>
#include <vector>

struct pxBuffer;

namespace Orvelle::Kiv {

class CAssetReader2;
class CGraphicsContext;
class CMetadataDeformatter;
class CVideoIndexer;
class CVideoSample;
class CString;
class CSubtitleConverter;
class CSubtitleIndexer;
class CSubtitleProperties;
class CSubtitleSample;

// What every reader of one subtitle stream of an asset offers: its
// description and time line, seeking, and its samples one after another.
// Its property bag is free for the caller.
class CAssetSubtitleReader : public CAssetMediaReader {
public:
    explicit CAssetSubtitleReader(uint32_t type = 0) : CAssetMediaReader(type) {}

    // With a reference added, or null.
    virtual CSubtitleProperties* GetProperties() = 0;
    virtual int64_t GetTimeScale() = 0;
    virtual bool GetIndexerCompleted() = 0;
    virtual int64_t GetDuration() = 0;
    virtual int64_t GetTime() = 0;
    virtual int Begin() = 0;
    virtual int End() = 0;
    virtual int Seek(int64_t time) = 0;
    virtual int ReadSample(CSubtitleSample*& sample) = 0;

    // Seek, then ReadSample.
    int ReadSampleAtTime(int64_t time, CSubtitleSample*& sample);
    // The sample's "text" as a new string (null when it has none).
    static int GetText(CSubtitleSample* sample, CString*& text);
    // Whether the sample's picture is, or draws into, a platform pixel buffer.
    static bool HasImage(CSubtitleSample* sample);
    // That pixel buffer retained for the caller (pxBufferRelease), or null.
    // A picture drawn on demand is drawn now.
    static pxBuffer* CopyImageBufferRef(CSubtitleSample* sample);
};

// The samples of one subtitle track as the index lists them, with their bytes.
class CAssetSubtitleIndexer : public CAssetSubtitleReader {
public:
    CAssetSubtitleIndexer(CAssetReader2* reader, int index);
    ~CAssetSubtitleIndexer() override;

    CSubtitleProperties* GetProperties() override;
    int64_t GetTimeScale() override;
    bool GetIndexerCompleted() override;
    int64_t GetDuration() override;
    int64_t GetTime() override;
    int Begin() override;
    int End() override;
    int Seek(int64_t time) override;
    // RESULT_BEYOND_INDEXER_PROGRESS while indexing runs behind, and
    // RESULT_BEYOND_END_OF_SAMPLES after the last sample.
    int ReadSample(CSubtitleSample*& sample) override;

    CAssetSubtitleIndexer(const CAssetSubtitleIndexer&) = delete;
    CAssetSubtitleIndexer& operator=(const CAssetSubtitleIndexer&) = delete;

private:
    CAssetReader2* reader;
    int index;
    CSubtitleIndexer* indexer;
    int64_t time = 0;
    int next = 0;
};

// The closed captions that travel with a video track as caption samples
// ('c708'), one per picture in presentation order. Pictures are taken a
// group (an intra picture and those up to the next) at a time, so that
// caption data carried in decode order can be put back in display order.
// A "subtitle.caption.search" byte array in its property bag (pairs of
// 32-bit element type and source type, ended by a pair whose type is 0)
// replaces the default deformatting of 708 and 608 data.
class CAssetCaptionIndexer : public CAssetSubtitleReader {
public:
    CAssetCaptionIndexer(CAssetReader2* reader, int videoIndex);
    ~CAssetCaptionIndexer() override;

    CSubtitleProperties* GetProperties() override;
    int64_t GetTimeScale() override;
    bool GetIndexerCompleted() override;
    int64_t GetDuration() override;
    // Always 0.
    int64_t GetTime() override;
    int Begin() override;
    int End() override;
    int Seek(int64_t time) override;
    // RESULT_NULL_POINTER and no sample once the last group is used up.
    int ReadSample(CSubtitleSample*& sample) override;

    // The picture's captions as one caption sample at its presentation time.
    static int ConvertSample(CVideoSample* picture, CSubtitleSample*& sample);

    CAssetCaptionIndexer(const CAssetCaptionIndexer&) = delete;
    CAssetCaptionIndexer& operator=(const CAssetCaptionIndexer&) = delete;

private:
    struct Group {
        std::vector<CSubtitleSample*> samples;
        size_t position = 0;
        void Clear();
        bool Spans(int64_t t) const;
    };

    int ConvertSampleGroup(Group& group);

    CAssetReader2* reader;
    int index;
    CVideoIndexer* indexer;
    CSubtitleProperties* properties = nullptr;
    CMetadataDeformatter* deformatter = nullptr;
    Group current;
    Group next;
    int nextVideo = 0;
};

// Converts the samples of another subtitle reader with the first registered
// converter that accepts them and gives the wanted output ('bmap'), one
// sample ahead. Its property bag is handed to the converter.
class CAssetSubtitleConverter : public CAssetSubtitleReader {
public:
    static constexpr uint32_t Bitmap = FourCharCode("bmap");

    // The source is referenced.
    explicit CAssetSubtitleConverter(CAssetSubtitleReader* source);
    ~CAssetSubtitleConverter() override;

    CSubtitleProperties* GetProperties() override;
    int64_t GetTimeScale() override;
    bool GetIndexerCompleted() override;
    int64_t GetDuration() override;
    int64_t GetTime() override;
    int Begin() override;
    int End() override;
    int Seek(int64_t time) override;
    // 0 and null after the last sample.
    int ReadSample(CSubtitleSample*& sample) override;

    CGraphicsContext* GetGraphicsContext();
    int SetGraphicsContext(CGraphicsContext* context);
    // Only 'bmap'; RESULT_NOT_SUPPORTED for any other.
    int SetOutputFormat(uint32_t format);

    // The first registered converter valid for the properties that gives
    // the output format (the caller's reference); RESULT_NOT_SUPPORTED, with
    // a log line naming both formats, when there is none.
    static int ChooseConverter(const CSubtitleProperties* properties, uint32_t format,
                               CSubtitleConverter*& out);

    CAssetSubtitleConverter(const CAssetSubtitleConverter&) = delete;
    CAssetSubtitleConverter& operator=(const CAssetSubtitleConverter&) = delete;

private:
    int BeginConverter();
    int Convert(CSubtitleSample*& out);
    bool Spans(CSubtitleSample* sample, int64_t t) const;

    CAssetSubtitleReader* source;
    CGraphicsContext* graphicsContext = nullptr;
    uint32_t outputFormat = Bitmap;
    CSubtitleConverter* converter = nullptr;
    CSubtitleSample* current = nullptr;
    CSubtitleSample* next = nullptr;
};

} // namespace Orvelle::Kiv
