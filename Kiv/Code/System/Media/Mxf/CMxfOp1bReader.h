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
// The kinds are the picture, sound and data packages below.
class CMxfOp1bInternalPackage : public CObject {
public:
    ~CMxfOp1bInternalPackage() override;
    // The package of the descriptor's kind with its essence element (the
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
    // The element of the package's kind (reference added); null for the other kinds.
    virtual CMxfPictureElement* GetPictureElement() const { return nullptr; }
    virtual CMxfSoundElement* GetSoundElement() const { return nullptr; }
    virtual CMxfDataElement* GetDataElement() const { return nullptr; }

    CMxfOp1bInternalPackage(const CMxfOp1bInternalPackage&) = delete;
    CMxfOp1bInternalPackage& operator=(const CMxfOp1bInternalPackage&) = delete;

protected:
    CMxfOp1bInternalPackage(const MxfUMID& package, const MxfRational& rate, int64_t length,
                            uint32_t index, uint32_t body, CMxfFileDescriptor* essence,
                            CMxfEssenceElement* element);
    CMxfEssenceElement* Element() const { return AddReference(element.ObjectPointer()); }

private:
    MxfUMID filePackage;
    MxfRational editRate;
    int64_t duration;
    uint32_t indexSid;
    uint32_t bodySid;
    RObject<CMxfFileDescriptor> descriptor;
    RObject<CMxfEssenceElement> element;
};

class CMxfOp1bInternalPicture : public CMxfOp1bInternalPackage {
public:
    CMxfOp1bInternalPicture(const MxfUMID& package, const MxfRational& rate, int64_t length, uint32_t index,
                            uint32_t body, CMxfFileDescriptor* essence, CMxfPictureElement* element);
    CMxfPictureElement* GetPictureElement() const override;
};

class CMxfOp1bInternalSound : public CMxfOp1bInternalPackage {
public:
    CMxfOp1bInternalSound(const MxfUMID& package, const MxfRational& rate, int64_t length, uint32_t index,
                          uint32_t body, CMxfFileDescriptor* essence, CMxfSoundElement* element);
    CMxfSoundElement* GetSoundElement() const override;
};

class CMxfOp1bInternalData : public CMxfOp1bInternalPackage {
public:
    CMxfOp1bInternalData(const MxfUMID& package, const MxfRational& rate, int64_t length, uint32_t index,
                         uint32_t body, CMxfFileDescriptor* essence, CMxfDataElement* element);
    CMxfDataElement* GetDataElement() const override;
};

// One essence track of an external file: where its essence is, and the
// element of its kind that the descriptor describes. The kinds are the
// picture, sound and data packages below.
class CMxfOp1bExternalPackage : public CObject {
public:
    ~CMxfOp1bExternalPackage() override;
    // A package of no particular kind, without an element.
    CMxfOp1bExternalPackage(CString* url, CMxfFileDescriptor* essence, CMxfEssenceElement* element);
    // The package of the descriptor's kind (the caller's reference); its
    // element is made from the descriptor and the file's labels when the
    // library reads that essence, and left out otherwise (the essence file
    // describes itself when it is opened). A descriptor of no essence kind
    // gives a package of no kind.
    static int Create(CString* url, CMxfFileDescriptor* essence, CValueList<MxfUL>* containers,
                      CMxfOp1bExternalPackage*& track);
    CString* GetLocation() const;                     // reference added; null without a locator
    CMxfFileDescriptor* GetEssenceDescriptor() const; // reference added
    MxfUL GetEssenceContainer() const;
    // The element of the package's kind (reference added); null for the
    // other kinds or when none was made.
    virtual CMxfPictureElement* GetPictureElement() const { return nullptr; }
    virtual CMxfSoundElement* GetSoundElement() const { return nullptr; }
    virtual CMxfDataElement* GetDataElement() const { return nullptr; }

    CMxfOp1bExternalPackage(const CMxfOp1bExternalPackage&) = delete;
    CMxfOp1bExternalPackage& operator=(const CMxfOp1bExternalPackage&) = delete;

protected:
    CMxfEssenceElement* Element() const { return AddReference(element.ObjectPointer()); }

private:
    RObject<CString> location;
    RObject<CMxfFileDescriptor> descriptor;
    RObject<CMxfEssenceElement> element;
};

class CMxfOp1bExternalPicture : public CMxfOp1bExternalPackage {
public:
    CMxfOp1bExternalPicture(CString* url, CMxfFileDescriptor* essence, CMxfPictureElement* element);
    CMxfPictureElement* GetPictureElement() const override;
};

class CMxfOp1bExternalSound : public CMxfOp1bExternalPackage {
public:
    CMxfOp1bExternalSound(CString* url, CMxfFileDescriptor* essence, CMxfSoundElement* element);
    CMxfSoundElement* GetSoundElement() const override;
};

class CMxfOp1bExternalData : public CMxfOp1bExternalPackage {
public:
    CMxfOp1bExternalData(CString* url, CMxfFileDescriptor* essence, CMxfDataElement* element);
    CMxfDataElement* GetDataElement() const override;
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
