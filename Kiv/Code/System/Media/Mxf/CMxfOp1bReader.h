#pragma once
// Readers of files whose material package plays several file packages: the
// internal reader's packages have their essence in this file, each in its
// own container; the external reader's in the files their locators name.
#include "Media/Mxf/CMxfReader.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfDataElement;
class CMxfEssenceElement;
class CMxfFileDescriptor;
class CMxfPictureElement;
class CMxfSoundElement;
class CString;
template <typename T> class CValueList;

// One essence track of an internal file: its file package and container.
class CMxfOp1bInternalPackage : public CObject {
public:
    // The track of the descriptor's element (kind 1 picture, 2 sound, 3 data).
    CMxfOp1bInternalPackage(const MxfUMID& package, const MxfRational& rate, int64_t length, uint32_t index,
                            uint32_t body, CMxfFileDescriptor* essence, CMxfEssenceElement* element,
                            int kind);
    ~CMxfOp1bInternalPackage() override;
    // The track with the essence element of the descriptor's kind (the
    // caller's reference); containers are the file's labels. A kind the
    // library does not read is the element factory's error, with no track.
    static int Create(const MxfUMID& package, const MxfRational& rate, int64_t length, uint32_t index,
                      uint32_t body, CMxfFileDescriptor* essence, CValueList<MxfUL>* containers,
                      CMxfOp1bInternalPackage*& track);
    const MxfUMID& GetFilePackageUmid() const { return filePackage; }
    MxfRational GetEditRate() const { return editRate; }
    int64_t GetDuration() const { return duration; }
    uint32_t GetIndexStream() const { return indexSid; }
    uint32_t GetBodyStream() const { return bodySid; }
    CMxfFileDescriptor* GetEssenceDescriptor() const; // reference added
    // The element's label, else the descriptor's; the zero label without either.
    MxfUL GetEssenceContainer() const;
    // The element of the track's kind (reference added); null for the other kinds.
    CMxfPictureElement* GetPictureElement() const;
    CMxfSoundElement* GetSoundElement() const;
    CMxfDataElement* GetDataElement() const;

private:
    MxfUMID filePackage;
    MxfRational editRate;
    int64_t duration;
    uint32_t indexSid;
    uint32_t bodySid;
    RObject<CMxfFileDescriptor> descriptor;
    RObject<CMxfEssenceElement> element;
    int kind; // 1 picture, 2 sound, 3 data
};

// One essence track of an external file: where its essence is.
class CMxfOp1bExternalPackage : public CObject {
public:
    CMxfOp1bExternalPackage(CString* url, CMxfFileDescriptor* essence);
    CString* GetLocation() const;                     // reference added; null without a locator
    CMxfFileDescriptor* GetEssenceDescriptor() const; // reference added
    MxfUL GetEssenceContainer() const;

private:
    RObject<CString> location;
    RObject<CMxfFileDescriptor> descriptor;
};

template <typename Package> class CMxfOp1bTracks {
public:
    Package* GetPictureTrack() const { return AddReference(picture.ObjectPointer()); }
    Package* GetDataTrack() const { return AddReference(data.ObjectPointer()); }
    int GetSoundTrackCount() const { return static_cast<int>(sounds.size()); }
    // Reference added; null out of range. In material package track order.
    Package* GetSoundTrack(int i) const {
        return i >= 0 && i < GetSoundTrackCount()
                   ? AddReference(sounds[static_cast<size_t>(i)].ObjectPointer())
                   : nullptr;
    }

protected:
    void ClearTracks() {
        picture = nullptr;
        data = nullptr;
        sounds.clear();
    }
    // Files the track under its data definition: picture and data replace,
    // sound appends. False for another definition.
    bool AddTrack(const MxfUL& definition, Package* track);

    RObject<Package> picture;
    RObject<Package> data;
    std::vector<RObject<Package>> sounds;
};

class CMxfOp1bInternalReader : public CMxfReader, public CMxfOp1bTracks<CMxfOp1bInternalPackage> {
public:
    const MxfUL& GetOperationalPattern() override;
    int GetMaterialPackage() override;
    // Every container of the file is frame wrapped, whatever its labels say.
    CMxfEssenceContainer* NewEssenceContainer() override;
};

class CMxfOp1bExternalReader : public CMxfReader, public CMxfOp1bTracks<CMxfOp1bExternalPackage> {
public:
    const MxfUL& GetOperationalPattern() override;
    int GetMaterialPackage() override;
};

} // namespace Orvelle::Kiv
