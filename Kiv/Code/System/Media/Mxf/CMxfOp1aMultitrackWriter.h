#pragma once
// OP1a files of frame-wrapped content packages: an optional system item,
// data item and picture item and any number of sound items per edit unit,
// all described by one file package under a multiple descriptor, with
// optional descriptive metadata on the material package.
#include "Media/Mxf/CMxfWriter.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfDataItem;
class CMxfDataSample;
class CMxfDataUnit;
class CMxfDescriptiveMetadata;
class CMxfEssenceItem;
class CMxfMultipleDescriptor;
class CMxfPictureItem;
class CMxfPictureSample;
class CMxfPictureUnit;
class CMxfSoundItem;
class CMxfSoundSample;
class CMxfSoundUnit;
class CMxfSystemItem;

class CMxfOp1aMultitrackWriter : public CMxfSinglePackageWriter {
public:
    CMxfOp1aMultitrackWriter();
    ~CMxfOp1aMultitrackWriter() override;

    MxfUL GetOperationalPattern() override;
    // The system item's package rate, else the picture's, the data's or the
    // first sound's edit rate; 30000/1001 without any item.
    MxfRational GetEditRate() override;
    int GetEssenceContainers(CValueList<MxfUL>* labels) override;
    int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* list) override;
    // Always a new frame-wrapped container.
    CMxfEssenceContainer* NewEssenceContainer() override;
    int AddDeltaEntries(CMxfIndexTableSegment* segment) override;
    int AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                  CMxfSourcePackage* file, CMxfSourcePackage* tape) override;

    // Null clears.
    void SetSystemItem(CMxfSystemItem* item);
    CMxfSystemItem* GetSystemItem() const; // reference added
    // A new item around the unit; null clears.
    int SetDataItem(CMxfDataUnit* unit);
    CMxfDataItem* GetDataItem() const; // reference added
    int SetPictureItem(CMxfPictureUnit* unit);
    CMxfPictureItem* GetPictureItem() const; // reference added
    int AddSoundItem(CMxfSoundUnit* unit);
    int GetSoundItemCount() const { return static_cast<int>(sounds.size()); }
    CMxfSoundItem* GetSoundItem(int index) const; // reference added; null outside the list
    void SetDescriptiveMetadata(CMxfDescriptiveMetadata* metadata);
    CMxfDescriptiveMetadata* GetDescriptiveMetadata() const; // reference added

    // The samples of the next content package. The picture's time code goes
    // to the system item; its type and display offset into the index entry.
    int SetPictureSample(CMxfPictureSample* sample);
    // RESULT_ARGUMENT_OUT_OF_RANGE for an index outside the sound items.
    int SetSoundSample(int index, CMxfSoundSample* sample);
    // Nothing without a data item.
    int SetDataSample(CMxfDataSample* sample);
    // Writes the package's items into the partition's essence container and
    // indexes the package when any item is of variable size.
    int WriteContentPackage(CStream* stream, CMxfPartition* partition);

private:
    int AddTrack(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                 CMxfSourcePackage* file, CMxfSourcePackage* tape, uint32_t id,
                 CMxfMultipleDescriptor* multiple, CMxfEssenceItem* item);

    RObject<CMxfSystemItem> system;
    RObject<CMxfDataItem> data;
    RObject<CMxfPictureItem> picture;
    std::vector<RObject<CMxfSoundItem>> sounds;
    RObject<CMxfDescriptiveMetadata> metadata;
};

} // namespace Orvelle::Kiv
