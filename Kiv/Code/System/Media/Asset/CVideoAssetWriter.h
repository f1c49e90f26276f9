#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAssetCodecs;
class CContainerWriter;
class CVideoAssetSample;
class CVideoCompressor;
class CVideoProperties;
class CVideoSample;

// Writes frames to the first video track of a container writer, through a
// compressor it chooses for the output format, or stored samples unchanged
// in pass-through.
class CVideoAssetWriter : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("Vawr");

    CVideoAssetWriter(CContainerWriter* container, CAssetCodecs* inventory, CVideoProperties* source,
                      CVideoProperties* output);
    ~CVideoAssetWriter() override;

    int Begin();
    // Null drains one output (2 when one was written); a frame is compressed
    // and what comes out is written.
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
    void SetPassThruMode(bool value) { passThru = value; }
    bool GetPassThruMode() const { return passThru; }

    CVideoAssetWriter(const CVideoAssetWriter&) = delete;
    CVideoAssetWriter& operator=(const CVideoAssetWriter&) = delete;

private:
    int write(CVideoSample* coded);
    // Every output the compressor has ready; written tells whether one was.
    int drain(bool& written);

    CContainerWriter* container;
    CAssetCodecs* codecInventory;
    CVideoProperties* sourceProperties;
    CVideoProperties* outputProperties;
    CVideoCompressor* compressor = nullptr;
    bool passThru = false;
    int64_t bytesWritten = 0;
};

} // namespace Orvelle::Kiv
