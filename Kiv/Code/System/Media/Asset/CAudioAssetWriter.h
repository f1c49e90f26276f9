#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioAssetSample;
class CAudioCompressor;
class CAudioFormatConverter;
class CAudioProperties;
class CAudioSample;
class CAssetCodecs;
class CContainerWriter;

// Writes PCM (or, in pass-through, stored packets) to one audio track of a
// container writer, choosing its compressor itself: PCM is converted when
// the output is PCM in another format, compressed when it is not.
class CAudioAssetWriter : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("Aawr");

    CAudioAssetWriter(CContainerWriter* container, int trackIndex, CAssetCodecs* inventory,
                      CAudioProperties* source, CAudioProperties* output);
    ~CAudioAssetWriter() override;

    int Begin();
    // length bytes of packets frames of the source; 2 when written.
    int AddSamples(const unsigned char* bytes, int length, int packets);
    int AddSample(CAudioAssetSample* sample);
    // What the compressor still holds, then the track's end.
    int End();

    bool IsReady(int trackIndex);
    // With a reference added.
    int GetProperties(CAudioProperties*& out) const;
    int GetSourceProperties(CAudioProperties*& out) const;
    int SetSourceProperties(CAudioProperties* properties);
    CContainerWriter* GetContainerWriter() const;
    void SetPassThruMode(bool value) { passThru = value; }
    bool GetPassThruMode() const { return passThru; }

    CAudioAssetWriter(const CAudioAssetWriter&) = delete;
    CAudioAssetWriter& operator=(const CAudioAssetWriter&) = delete;

private:
    int write(CAudioSample* sample);
    // A coded packet with the encoder's priming and, once drained, what lies
    // past the last source frame trimmed from its presentation; then written.
    int writeCoded(CAudioSample* coded);

    CContainerWriter* container;
    int32_t trackIndex;
    CAssetCodecs* codecInventory;
    CAudioProperties* sourceProperties;
    CAudioProperties* outputProperties;
    CAudioCompressor* compressor = nullptr;
    CAudioFormatConverter* converter = nullptr;
    bool passThru = false;
    // Frames written, the time of the next sample.
    int64_t framesWritten = 0;
    // The encoder's leading frames, the frames it has handed out, and
    // whether it is handing out what it held at the end.
    int64_t priming = 0;
    int64_t framesCoded = 0;
    bool draining = false;
};

} // namespace Orvelle::Kiv
