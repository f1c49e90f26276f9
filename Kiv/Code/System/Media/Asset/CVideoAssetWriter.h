#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

struct pxBuffer;

namespace Orvelle::Kiv {

class CAssetCodecs;
class CContainerWriter;
class CVideoAssetSample;
class CVideoCompressor;
class CVideoProperties;
class CVideoSample;
class CVideoSamplePool;

// Writes frames to the first video track of a container writer, through a
// compressor it chooses for the output format, or stored samples unchanged
// in pass-through. Frames whose pixels live in a platform pixel buffer go to
// a compressor that takes such buffers as they are; for any other compressor
// 'BGRA' and 'UYVY' buffers are copied into samples of the writer's own pool.
class CVideoAssetWriter : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("Vawr");

    CVideoAssetWriter(CContainerWriter* container, CAssetCodecs* inventory, CVideoProperties* source,
                      CVideoProperties* output);
    ~CVideoAssetWriter() override;

    int Begin();
    // Null drains one output (2 when one was written); a frame is compressed
    // and what comes out is written. No frame, or, for a compressor that does
    // not read platform buffers, a frame without pixels of its own and without
    // a 'BGRA' or 'UYVY' pixel buffer to copy them from: RESULT_UNEXPECTED.
    int AddVideoAssetSample(CVideoAssetSample* sample);
    // What the compressor still holds, then the track's end.
    int End();

    bool IsReady();
    int64_t GetBytesWritten() const { return bytesWritten; }
    // With a reference added.
    int GetProperties(CVideoProperties*& out) const;
    int GetSourceProperties(CVideoProperties*& out) const;
    int SetSourceProperties(CVideoProperties* properties);
    CContainerWriter* GetContainerWriter() const;
    // The compressor chosen by Begin, with a reference added; null before.
    CVideoCompressor* GetCompressor() const;
    void SetPassThruMode(bool value) { passThru = value; }
    bool GetPassThruMode() const { return passThru; }

    CVideoAssetWriter(const CVideoAssetWriter&) = delete;
    CVideoAssetWriter& operator=(const CVideoAssetWriter&) = delete;

private:
    int write(CVideoSample* coded);
    // Every output the compressor has ready; written tells whether one was.
    int drain(bool& written);
    // What the compressor gets for a frame whose pixels are in a pixel buffer
    // (or nowhere): the frame itself, or a copy of the buffer in a pooled
    // sample with the frame's times.
    int bufferInput(CVideoAssetSample* sample, CVideoSample* frame, CVideoSample*& input);
    int copyToPool(pxBuffer* buffer, CVideoSample* frame, CVideoSample*& input);
    bool compressorTakesBuffers() const;

    CContainerWriter* container;
    CAssetCodecs* codecInventory;
    CVideoProperties* sourceProperties;
    CVideoProperties* outputProperties;
    CVideoCompressor* compressor = nullptr;
    // Made for one frame size and format; remade when they change.
    CVideoSamplePool* pool = nullptr;
    CVideoProperties* poolProperties = nullptr;
    bool passThru = false;
    int64_t bytesWritten = 0;
};

} // namespace Orvelle::Kiv
