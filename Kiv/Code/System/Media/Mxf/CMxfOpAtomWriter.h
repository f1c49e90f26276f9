#pragma once
// OP-Atom recordings: one file per track, every file's material package
// describing the whole recording and its file package only its own track.
// The package holds what the files share; each track writer its own track.
#include "CObject.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfMaterialPackage;
class CMxfObjectList;
class CMxfOpAtomWriterPackage;
class CMxfSourcePackage;
class CString;

class CMxfOpAtomWriter : public CObject {
public:
    const MxfUL& GetOperationalPattern() const;
    uint32_t GetKeyAlignmentGrid() const;
    const MxfUMID& GetMaterial() const;
    CString* GetMaterialName() const; // reference added; null without one
    CString* GetTapeSourceName() const { return nullptr; }

    // What the file's writer knows of its track.
    const MxfUMID& GetFilePackage() const { return filePackage; }
    MxfRational GetEditRate() const { return editRate; }
    void SetEditRate(const MxfRational& rate) { editRate = rate; }
    int64_t GetDuration() const { return duration; }
    void SetDuration(int64_t value) { duration = value; }
    const CTimeCode& GetStartingTimeCode() const { return startingTimeCode; }
    void SetStartingTimeCode(const CTimeCode& code) { startingTimeCode = code; }
    // The number of the track in essence keys, and in the material package.
    uint32_t GetElementTrackNumber() const { return elementTrackNumber; }
    void SetElementTrackNumber(uint32_t number) { elementTrackNumber = number; }
    uint32_t GetEssenceTrackNumber() const { return essenceTrackNumber; }
    void SetEssenceTrackNumber(uint32_t number) { essenceTrackNumber = number; }
    uint32_t GetTrackId() const { return trackId; }
    virtual const MxfUL& GetDataDefinition() const = 0;

    // Adds the recording's tracks to the material package and this file's
    // track to the file package; gives every registered writer its Track ID.
    int AddTracks(CMxfObjectList* objects, CMxfMaterialPackage* material, CMxfSourcePackage* file);

    const std::vector<MxfIndexEntry>& GetIndexEntries() const { return entries; }

protected:
    explicit CMxfOpAtomWriter(CMxfOpAtomWriterPackage* owner);

    CMxfOpAtomWriterPackage* package; // not owned
    MxfUMID filePackage;
    MxfRational editRate;
    int64_t duration = 0;
    CTimeCode startingTimeCode;
    uint32_t elementTrackNumber = 0;
    uint32_t essenceTrackNumber = 0;
    uint32_t trackId = 0;
    MxfIndexEntry current;
    std::vector<MxfIndexEntry> entries;
};

class CMxfOpAtomPictureWriter : public CMxfOpAtomWriter {
public:
    explicit CMxfOpAtomPictureWriter(CMxfOpAtomWriterPackage* owner) : CMxfOpAtomWriter(owner) {}
    const MxfUL& GetDataDefinition() const override;
    // Records the index entry of a picture stored at the stream offset:
    // type 0 intra, 1 forward and 2 bidirectionally predicted.
    int AddIndexEntry(int pictureType, int displayOffset, int64_t streamOffset);
};

class CMxfOpAtomSoundWriter : public CMxfOpAtomWriter {
public:
    explicit CMxfOpAtomSoundWriter(CMxfOpAtomWriterPackage* owner) : CMxfOpAtomWriter(owner) {}
    const MxfUL& GetDataDefinition() const override;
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
