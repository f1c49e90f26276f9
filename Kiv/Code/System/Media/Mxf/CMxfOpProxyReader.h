#pragma once
// Reader of proxy files: eight bytes before the header partition, and one
// file package whose picture and sound tracks share a multiple descriptor.
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"

namespace Orvelle::Kiv {

class CMxfPictureItem;
class CMxfSoundItem;

// Proxy pictures: MPEG-4 visual, two seconds in one closed-GOP element of a
// constant 384,000 bytes.
class CMxfOpProxyPictureUnit : public CMxfConstantPictureFrame {
public:
    static constexpr int kFrameSize = 384000;
    static constexpr int64_t kBitRate = 1536000;
    CMxfOpProxyPictureUnit();
    // The descriptor's label, else the closed-GOP one of stream 1.
    MxfUL GetEssenceContainer() override;
    int SetEssenceContainer(const MxfUL& label) override;
};

// Proxy sound: A-law, one element an edit unit, sized by MxfProxySoundUnitSize.
class CMxfOpProxySoundUnit : public CMxfSoundUnit {
public:
    CMxfOpProxySoundUnit();
    MxfUL GetEssenceContainer() override;
    int64_t GetSize(uint32_t kag) override;
};

class CMxfOpProxyReader : public CMxfSinglePackageReader {
public:
    static constexpr uint16_t kRunIn = 8;

    CMxfOpProxyReader();
    ~CMxfOpProxyReader() override;
    const MxfUL& GetOperationalPattern() override;
    int GetMaterialPackage() override;
    // Proxy essence is frame wrapped: a new unit container.
    CMxfEssenceContainer* NewEssenceContainer() override;

    // The items of the proxy kinds, each keyed by its track's number
    // (references added; null when none or out of range).
    CMxfPictureItem* GetPictureItem() const;
    int GetSoundItemCount() const { return static_cast<int>(soundItems.size()); }
    CMxfSoundItem* GetSoundItem(int i) const;

    // Null descriptor when the file has no picture track.
    const MxfEssenceTrack& GetPictureTrack() const { return picture; }
    int GetSoundTrackCount() const { return static_cast<int>(sounds.size()); }
    const MxfEssenceTrack& GetSoundTrack(int i) const { return sounds.at(static_cast<size_t>(i)); }

private:
    MxfEssenceTrack picture;
    std::vector<MxfEssenceTrack> sounds;
    RObject<CMxfPictureItem> pictureItem;
    std::vector<RObject<CMxfSoundItem>> soundItems;
};

// Bytes one edit unit of proxy sound takes in the body: two bytes a sample
// for the samples of a whole second's frames spread over the edit units,
// times the channels, as one element, padded to the grid with room for a fill.
int64_t MxfProxySoundUnitSize(const MxfRational& editRate, const MxfRational& audioRate, uint32_t channels,
                              uint32_t grid);

} // namespace Orvelle::Kiv
