#pragma once
// Reader of proxy files: eight bytes before the header partition, and one
// file package whose picture and sound tracks share a multiple descriptor.
#include "Media/Mxf/CMxfOp1aReader.h"

namespace Orvelle::Kiv {

class CMxfOpProxyReader : public CMxfSinglePackageReader {
public:
    static constexpr uint16_t kRunIn = 8;

    CMxfOpProxyReader();
    const MxfUL& GetOperationalPattern() override;
    int GetMaterialPackage() override;

    // Null descriptor when the file has no picture track.
    const MxfEssenceTrack& GetPictureTrack() const { return picture; }
    int GetSoundTrackCount() const { return static_cast<int>(sounds.size()); }
    const MxfEssenceTrack& GetSoundTrack(int i) const { return sounds.at(static_cast<size_t>(i)); }

private:
    MxfEssenceTrack picture;
    std::vector<MxfEssenceTrack> sounds;
};

// Bytes one edit unit of proxy sound takes in the body: two bytes a sample
// for the samples of a whole second's frames spread over the edit units,
// times the channels, as one element, padded to the grid with room for a fill.
int64_t MxfProxySoundUnitSize(const MxfRational& editRate, const MxfRational& audioRate, uint32_t channels,
                              uint32_t grid);

} // namespace Orvelle::Kiv
