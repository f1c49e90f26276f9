#pragma once
// Readers of the header metadata of files with one material package playing
// one file package: the single-track readers find the first essence track of
// their kind; the multitrack reader every picture, sound and data track.
#include "Media/Mxf/CMxfReader.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfDataElement;
class CMxfDataItem;
class CMxfEssenceContainer;
class CMxfEssenceElement;
class CMxfFileDescriptor;
class CMxfGenericDataEssenceDescriptor;
class CMxfGenericPictureEssenceDescriptor;
class CMxfGenericSoundEssenceDescriptor;
class CMxfObjectList;
class CMxfPictureElement;
class CMxfPictureItem;
class CMxfSoundElement;
class CMxfSoundItem;

class CMxfOp1aReader : public CMxfSinglePackageReader {
public:
    CMxfOp1aReader();
    ~CMxfOp1aReader() override;
    const MxfUL& GetOperationalPattern() override;
    virtual const MxfUL& GetDataDefinition() = 0;
    using CMxfSinglePackageReader::GetMaterialPackage;
    // The walk shared by the kinds: 0 with the descriptor of the first
    // essence track of the reader's kind (reference added), or 0 and null
    // when there is none.
    int GetMaterialPackage(CMxfFileDescriptor*& descriptor);
    // The descriptor the last successful walk found (reference added).
    CMxfFileDescriptor* GetEssenceDescriptor() const;
    // The essence element's container label; without an element the
    // descriptor's; the zero label without either.
    MxfUL GetEssenceContainer() const;
    // A container for the element's wrapping (the caller's reference); null
    // without an element.
    CMxfEssenceContainer* NewEssenceContainer() override;
    // Holds this element instead of the one held (null: none); 0.
    int SetEssenceElement(CMxfEssenceElement* value);

protected:
    // Walks and keeps the descriptor when it is of the given class.
    int ReadDescriptorOfType(uint32_t type);

    RObject<CMxfFileDescriptor> descriptor;
    // The element made for the descriptor; null for an essence kind the
    // library does not read.
    RObject<CMxfEssenceElement> element;
};

class CMxfOp1aPictureReader : public CMxfOp1aReader {
public:
    const MxfUL& GetDataDefinition() override;
    int GetMaterialPackage() override;
    CMxfGenericPictureEssenceDescriptor* GetPictureDescriptor() const; // reference added
    CMxfPictureElement* GetPictureElement() const;                     // reference added
};

class CMxfOp1aSoundReader : public CMxfOp1aReader {
public:
    const MxfUL& GetDataDefinition() override;
    int GetMaterialPackage() override;
    CMxfGenericSoundEssenceDescriptor* GetSoundDescriptor() const; // reference added
    CMxfSoundElement* GetSoundElement() const;                     // reference added
};

class CMxfOp1aDataReader : public CMxfOp1aReader {
public:
    const MxfUL& GetDataDefinition() override;
    int GetMaterialPackage() override;
    CMxfGenericDataEssenceDescriptor* GetDataDescriptor() const; // reference added
    CMxfDataElement* GetDataElement() const;                     // reference added
};

// One essence track of the file package: its descriptor and the track number
// its essence element keys carry.
struct MxfEssenceTrack {
    MxfEssenceTrack();
    MxfEssenceTrack(const MxfEssenceTrack& other);
    MxfEssenceTrack& operator=(const MxfEssenceTrack& other);
    ~MxfEssenceTrack();

    RObject<CMxfFileDescriptor> descriptor;
    uint32_t trackId = 0;
    uint32_t trackNumber = 0;
};

class CMxfOp1aMultitrackReader : public CMxfSinglePackageReader {
public:
    CMxfOp1aMultitrackReader();
    ~CMxfOp1aMultitrackReader() override;
    const MxfUL& GetOperationalPattern() override;
    int GetMaterialPackage() override;
    // Content packages are frame wrapped: a new unit container.
    CMxfEssenceContainer* NewEssenceContainer() override;

    // Null descriptor when the file has no such track.
    const MxfEssenceTrack& GetPictureTrack() const { return picture; }
    const MxfEssenceTrack& GetDataTrack() const { return data; }
    int GetSoundTrackCount() const { return static_cast<int>(sounds.size()); }
    const MxfEssenceTrack& GetSoundTrack(int i) const { return sounds.at(static_cast<size_t>(i)); }

    // The essence items of the tracks whose kind the library reads, each
    // keyed by its track's number (references added; null when none).
    CMxfPictureItem* GetPictureItem() const;
    CMxfDataItem* GetDataItem() const;
    int GetSoundItemCount() const { return static_cast<int>(soundItems.size()); }
    CMxfSoundItem* GetSoundItem(int i) const;
    // The clip-wrapped sound tracks (a sound track file's), whose edit units
    // are found through the index rather than in content packages: their
    // elements, keyed by the track's number (references added; null when none).
    int GetSoundClipCount() const { return static_cast<int>(soundClips.size()); }
    CMxfSoundElement* GetSoundClip(int i) const;

private:
    // The track's item, or for a clip its element.
    int AddSoundTrack(CMxfGenericSoundEssenceDescriptor* descriptor, uint32_t number);

    RObject<CMxfPictureItem> pictureItem;
    RObject<CMxfDataItem> dataItem;
    std::vector<RObject<CMxfSoundItem>> soundItems;
    std::vector<RObject<CMxfSoundElement>> soundClips;
    MxfEssenceTrack picture;
    MxfEssenceTrack data;
    std::vector<MxfEssenceTrack> sounds;
};

} // namespace Orvelle::Kiv
