#pragma once
// The members of a content package: the system item and one essence item per
// track, which wraps the track's frame-wrapped essence element. The readers
// match the KLVs of a package to the items by the track number in their keys.
#include "CObject.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMxfDataSample;
class CMxfDataUnit;
class CMxfElement;
class CMxfEssenceContainer;
class CMxfEssenceElement;
class CMxfFileDescriptor;
class CMxfGenericDataEssenceDescriptor;
class CMxfGenericPictureEssenceDescriptor;
class CMxfGenericSoundEssenceDescriptor;
class CMxfPartition;
class CMxfPictureElement;
class CMxfPictureSample;
class CMxfPictureUnit;
class CMxfPrimer;
class CMxfSoundElement;
class CMxfSoundSample;
class CMxfSoundUnit;
class CMxfSubDescriptor;
class CStream;
template <typename T> class CList;

class CMxfPackageItem : public CObject {
public:
    virtual bool IsVariableSize() = 0;
    // Bytes the item occupies in a package for the key alignment grid.
    virtual int64_t GetSize(uint32_t kag) = 0;
    virtual int Read(CStream* stream, CMxfEssenceContainer* container) = 0;
    virtual int Write(CStream* stream, CMxfPartition* partition) = 0;
};

class CMxfEssenceItem : public CMxfPackageItem {
public:
    explicit CMxfEssenceItem(CMxfEssenceElement* element);
    ~CMxfEssenceItem() override;

    bool IsVariableSize() override;
    int64_t GetSize(uint32_t kag) override;
    int Read(CStream* stream, CMxfEssenceContainer* container) override;
    int Write(CStream* stream, CMxfPartition* partition) override;

    CMxfEssenceElement* GetEssenceElement() const; // reference added
    CMxfElement* GetElement() const;               // reference added
    // The KLV read from a file for this item.
    int SetElement(CMxfElement* value);
    MxfRational GetEditRate() const;
    uint32_t GetElementTrackNumber() const;
    int SetElementTrackNumber(uint32_t number);
    uint32_t GetEssenceTrackNumber() const;
    MxfUL GetDataDefinition() const;
    MxfUL GetEssenceContainer() const;
    int NewEssenceDescriptor(const MxfTimestamp& timestamp, CMxfPrimer* primer,
                             CMxfFileDescriptor*& descriptor, CList<CMxfSubDescriptor>*& subDescriptors);

protected:
    RObject<CMxfEssenceElement> element;
};

class CMxfPictureItem : public CMxfEssenceItem {
public:
    explicit CMxfPictureItem(CMxfPictureUnit* unit);
    ~CMxfPictureItem() override;
    // The item for a picture descriptor read from a file; the unit factory's
    // failure is returned unchanged and item is then not set.
    static int Create(CMxfGenericPictureEssenceDescriptor* descriptor, CMxfPictureItem*& item);

    CMxfPictureElement* GetPictureElement() const; // reference added
    bool IsTemporallyReordered() const;
    int SetEssenceSample(CMxfPictureSample* sample);

private:
    RObject<CMxfPictureUnit> unit;
};

class CMxfSoundItem : public CMxfEssenceItem {
public:
    explicit CMxfSoundItem(CMxfSoundUnit* unit);
    ~CMxfSoundItem() override;
    static int Create(CMxfGenericSoundEssenceDescriptor* descriptor, CMxfSoundItem*& item);

    CMxfSoundElement* GetSoundElement() const; // reference added
    int SetEssenceSample(CMxfSoundSample* sample);

private:
    RObject<CMxfSoundUnit> unit;
};

class CMxfDataItem : public CMxfEssenceItem {
public:
    explicit CMxfDataItem(CMxfDataUnit* unit);
    ~CMxfDataItem() override;
    static int Create(CMxfGenericDataEssenceDescriptor* descriptor, CMxfDataItem*& item);

    int SetEssenceSample(CMxfDataSample* sample);

private:
    RObject<CMxfDataUnit> unit;
};

} // namespace Orvelle::Kiv
