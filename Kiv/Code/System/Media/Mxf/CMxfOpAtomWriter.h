#pragma once
// OP-Atom recordings: one file per track, every file's material package
// describing the whole recording and its file package only its own track.
// The package holds what the files share; each track writer writes its own
// file through the writer core.
#include "Media/Mxf/CMxfWriter.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfEssenceElement;
class CMxfOpAtomWriterPackage;
class CMxfPictureElement;
class CMxfPictureSample;
class CMxfSoundElement;
class CMxfSoundSample;

class CMxfOpAtomWriter : public CMxfSinglePackageWriter {
public:
    ~CMxfOpAtomWriter() override;

    MxfUL GetOperationalPattern() override;
    uint32_t GetKeyAlignmentGrid() override;
    MxfUMID GetMaterial() override;
    CString* GetMaterialName() override; // reference added; null without one
    // The element's sample rate.
    MxfRational GetEditRate() override;
    int GetEssenceContainers(CValueList<MxfUL>* labels) override;
    CMxfEssenceContainer* NewEssenceContainer() override;
    // The edit unit byte count of the element (0 for variable-size essence).
    int AddDeltaEntries(CMxfIndexTableSegment* segment) override;
    CString* GetTapeSourceName() override { return nullptr; }
    // Adds the recording's tracks to the material package and this file's
    // track to the file package; gives every registered writer its Track ID.
    int AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                  CMxfSourcePackage* file, CMxfSourcePackage* tape) override;

    CMxfEssenceElement* GetEssenceElement() const; // reference added
    uint32_t GetTrackId() const { return trackId; }

protected:
    CMxfOpAtomWriter(CMxfOpAtomWriterPackage* owner, CMxfEssenceElement* element);

    CMxfOpAtomWriterPackage* package; // not owned: the package holds the writers
    RObject<CMxfEssenceElement> element;
    uint32_t trackId = 0;
};

class CMxfOpAtomPictureWriter : public CMxfOpAtomWriter {
public:
    CMxfOpAtomPictureWriter(CMxfOpAtomWriterPackage* owner, CMxfPictureElement* picture);
    ~CMxfOpAtomPictureWriter() override;

    using CMxfWriter::AddIndexEntry;
    // Records the index entry of a picture stored at the stream offset: type
    // 0 intra, 1 forward and 2 bidirectionally predicted; the key frame
    // offset counts the pictures since the last intra picture.
    int AddIndexEntry(int pictureType, int8_t displayOffset, int64_t streamOffset);
    // The sample's index entry, then its element into the partition's container.
    int WriteSample(CStream* stream, CMxfPartition* partition, CMxfPictureSample* sample);

private:
    RObject<CMxfPictureElement> picture;
};

class CMxfOpAtomSoundWriter : public CMxfOpAtomWriter {
public:
    CMxfOpAtomSoundWriter(CMxfOpAtomWriterPackage* owner, CMxfSoundElement* sound);
    ~CMxfOpAtomSoundWriter() override;

    // Variable-size sound records an index entry first.
    int WriteSample(CStream* stream, CMxfPartition* partition, CMxfSoundSample* sample);

private:
    RObject<CMxfSoundElement> sound;
};

class CMxfOpAtomWriterPackage : public CObject {
public:
    CMxfOpAtomWriterPackage();

    uint32_t GetKeyAlignmentGrid() const { return keyAlignmentGrid; }
    const MxfUMID& GetMaterial() const { return material; }
    CString* GetMaterialName() const; // reference added
    void SetMaterialName(CString* name);
    int SetPictureTrack(CMxfOpAtomPictureWriter* writer);
    int AddSoundTrack(CMxfOpAtomSoundWriter* writer);
    CMxfOpAtomPictureWriter* GetPictureTrack() const; // reference added
    int GetSoundTrackCount() const { return static_cast<int>(sounds.size()); }
    CMxfOpAtomSoundWriter* GetSoundTrack(int i) const; // reference added; null out of range

private:
    uint32_t keyAlignmentGrid = 0;
    MxfUMID material;
    RObject<CString> name;
    RObject<CMxfOpAtomPictureWriter> picture;
    std::vector<RObject<CMxfOpAtomSoundWriter>> sounds;
};

} // namespace Orvelle::Kiv
