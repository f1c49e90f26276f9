#pragma once

#include "CObject.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioCompressor;
class CAudioProperties;
class CAudioSample;
class CContainerWriter;
class CString;
class CVideoCompressor;
class CVideoProperties;
class CVideoSample;
template <typename T> class CValueList;

// Passes video samples straight to one track of a container writer. Every
// operation holds the writer's own lock, across the call into the container.
class CAssetVideoWriter : public CObject {
public:
    explicit CAssetVideoWriter(const CVideoProperties* properties);
    ~CAssetVideoWriter() override;

    // With a reference.
    virtual CVideoProperties* GetOutputProperties();
    // A new list holding the output format.
    virtual CValueList<uint32_t>* GetFormats();
    // RESULT_TYPE_MISMATCH for anything but the output format.
    virtual int SetFormat(uint32_t format);
    virtual int Begin();
    // Hands the end marker to the container; its answer is not the caller's concern.
    virtual int End();
    virtual CVideoProperties* GetInputProperties();
    // A null sample ends the track.
    virtual int WriteSample(CVideoSample* sample);

    // Whether a write would not block; false when not attached.
    bool IsReady();
    // With a reference, or null.
    CContainerWriter* GetContainerWriter();
    int64_t GetBytesWritten();
    int GetTrackIndex() const { return trackIndex; }
    // Binds the writer to track index of the container (by the asset writer).
    void Attach(CContainerWriter* writer, int index);

protected:
    CContainerWriter* container = nullptr;
    int trackIndex = -1;
    CVideoProperties* inputProperties;
    CVideoProperties* outputProperties;
    int64_t bytesWritten = 0;
};

class CAssetAudioWriter : public CObject {
public:
    explicit CAssetAudioWriter(const CAudioProperties* properties);
    ~CAssetAudioWriter() override;

    virtual CAudioProperties* GetOutputProperties();
    virtual CValueList<uint32_t>* GetFormats();
    virtual int SetFormat(uint32_t format);
    virtual int Begin();
    virtual int End();
    virtual CAudioProperties* GetInputProperties();
    virtual int WriteSample(CAudioSample* sample);

    bool IsReady();
    CContainerWriter* GetContainerWriter();
    int64_t GetBytesWritten();
    int GetTrackIndex() const { return trackIndex; }
    void Attach(CContainerWriter* writer, int index);

protected:
    CContainerWriter* container = nullptr;
    int trackIndex = -1;
    CAudioProperties* inputProperties;
    CAudioProperties* outputProperties;
    int64_t bytesWritten = 0;
};

// Compresses video through a compressor component before the container gets it.
class CAssetVideoCompressor : public CAssetVideoWriter {
public:
    // No compressor is made when the registry has none for the id.
    CAssetVideoCompressor(const CVideoProperties* properties, uint32_t compressorId);
    ~CAssetVideoCompressor() override;

    // The compressor's input formats; null without a compressor.
    CValueList<uint32_t>* GetFormats() override;
    // RESULT_NOT_SUPPORTED for a format the compressor does not take.
    int SetFormat(uint32_t format) override;
    int Begin() override;
    // Drains what the compressor holds (unless a drain ended the track),
    // then the end marker and the compressor's End.
    int End() override;
    // One step of the compressor; null drains: 2 while more may follow,
    // 0 once the track has ended.
    int WriteSample(CVideoSample* sample) override;

    // With a reference, or null.
    CVideoCompressor* GetCompressor();

private:
    CVideoCompressor* compressor = nullptr;
    // Begun and not yet ended: the track already holds this run's description.
    bool begun = false;
    // The drain reached the end marker.
    bool trackEnded = false;
};

// Compresses 16-bit PCM through an audio compressor component before the
// container gets it. The output properties carry the coded description (with
// the decoder configuration) from construction on, so the track can be added
// at once; the encoder's priming and the last packet's padding are trimmed
// from the track's presentation.
class CAssetAudioCompressor : public CAssetAudioWriter {
public:
    // properties: the coded output (format, rate, channels; the compressor
    // chooses the bit rate); no compressor is made when the registry has
    // none for the id.
    CAssetAudioCompressor(const CAudioProperties* properties, uint32_t compressorId);
    ~CAssetAudioCompressor() override;

    // The compressor's input formats; null without a compressor.
    CValueList<uint32_t>* GetFormats() override;
    // RESULT_NOT_SUPPORTED for a format the compressor does not take.
    int SetFormat(uint32_t format) override;
    int Begin() override;
    // What the encoder still holds is written before the end marker (a
    // transcode that stops at a segment's end leaves the track open).
    int End() override;
    // PCM in (only its presented frames are coded); null drains: 2 while a
    // packet was written, 0 once the track has ended.
    int WriteSample(CAudioSample* sample) override;

    // With a reference, or null.
    CAudioCompressor* GetCompressor();

private:
    int WriteCoded(CAudioSample* coded);

    CAudioCompressor* compressor = nullptr;
    bool draining = false;
    // The end marker has gone to the container after the drain.
    bool ended = false;
    // Frames the encoder puts before the first input frame.
    int64_t priming = 0;
    // Input frames given, and encoder frames written out.
    int64_t framesIn = 0;
    int64_t framesOut = 0;
};

// Writes a media file through a container writer made by its four-character id.
class CAssetWriter : public CObject {
public:
    CAssetWriter();
    ~CAssetWriter() override;

    // The file goes into path's directory under its bare name and the
    // container's own extension.
    int Create(uint32_t containerId, const char* path);
    int AddVideoWriter(CAssetVideoWriter* writer);
    int AddAudioWriter(CAssetAudioWriter* writer);
    int GetVideoWriterCount() const { return static_cast<int>(videoWriters.size()); }
    int GetAudioWriterCount() const { return static_cast<int>(audioWriters.size()); }
    // With a reference.
    int GetVideoWriter(int index, CAssetVideoWriter*& out) const;
    int GetAudioWriter(int index, CAssetAudioWriter*& out) const;
    int Begin();
    int End();
    bool WaitForMedia(int milliseconds);
    // A new string, or null before Create.
    CString* GetPath() const;
    // With a reference, or null.
    CContainerWriter* GetContainerWriter() const;

private:
    CString* path = nullptr;
    CContainerWriter* container = nullptr;
    std::vector<CAssetVideoWriter*> videoWriters;
    std::vector<CAssetAudioWriter*> audioWriters;
};

void CreateAssetWriter(RObject<CAssetWriter>& writer);
void CreateAssetVideoWriter(RObject<CAssetVideoWriter>& writer, const CVideoProperties* properties);
void CreateAssetVideoCompressor(RObject<CAssetVideoCompressor>& writer, const CVideoProperties* properties,
                                uint32_t compressorId);
void CreateAssetAudioWriter(RObject<CAssetAudioWriter>& writer, const CAudioProperties* properties);

} // namespace Orvelle::Kiv
