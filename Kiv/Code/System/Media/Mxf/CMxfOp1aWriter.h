#pragma once
// Single-track OP1a files: one frame- or clip-wrapped essence element, a
// time code track beside pictures and data, the element's descriptor on the
// file package. The picture and sound writers record the index entries of
// the samples they write.
#include "Media/Mxf/CMxfWriter.h"

namespace Orvelle::Kiv {

class CMxfEssenceElement;
class CMxfPictureElement;
class CMxfPictureSample;
class CMxfSoundElement;
class CMxfSoundSample;

class CMxfOp1aWriter : public CMxfSinglePackageWriter {
public:
    ~CMxfOp1aWriter() override;

    MxfUL GetOperationalPattern() override;
    // The element's sample rate.
    MxfRational GetEditRate() override;
    int GetEssenceContainers(CValueList<MxfUL>* labels) override;
    CMxfEssenceContainer* NewEssenceContainer() override;
    int AddDeltaEntries(CMxfIndexTableSegment* segment) override;
    int AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                  CMxfSourcePackage* file, CMxfSourcePackage* tape) override;

    CMxfEssenceElement* GetEssenceElement() const; // reference added
    MxfUL GetEssenceContainer() const;

protected:
    explicit CMxfOp1aWriter(CMxfEssenceElement* element);

    RObject<CMxfEssenceElement> element;
};

class CMxfOp1aPictureWriter : public CMxfOp1aWriter {
public:
    explicit CMxfOp1aPictureWriter(CMxfPictureElement* picture);
    ~CMxfOp1aPictureWriter() override;

    // Records the picture's index entry, then writes its element into the
    // partition's essence container.
    int WriteSample(CStream* stream, CMxfPartition* partition, CMxfPictureSample* sample);

private:
    RObject<CMxfPictureElement> picture;
};

class CMxfOp1aSoundWriter : public CMxfOp1aWriter {
public:
    explicit CMxfOp1aSoundWriter(CMxfSoundElement* sound);
    ~CMxfOp1aSoundWriter() override;

    // Variable-size sound records an index entry; constant-size sound is
    // indexed by its edit unit byte count alone.
    int WriteSample(CStream* stream, CMxfPartition* partition, CMxfSoundSample* sample);

private:
    RObject<CMxfSoundElement> sound;
};

// The stream offset of the next edit unit written into the partition: its
// body offset plus the essence its container holds so far. -19001 without a
// container.
int MxfEssenceStreamOffset(CMxfPartition* partition, int64_t& offset);

// The index entry fields of a picture by its type (0 intra, 1 forward, 2
// bidirectional); other types leave them as they are. The key frame offset
// counts back to the last intra picture and stops at the 8-bit limit.
void MxfSetPictureEntry(MxfIndexEntry& entry, int pictureType, int8_t displayOffset, uint8_t intraFlags);

} // namespace Orvelle::Kiv
