#pragma once
// Readers of OP-Atom file sets: each file holds the essence of one track, and
// every file of a clip adds its track to one shared package.
#include "Media/Mxf/CMxfReader.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfEssenceContainer;
class CMxfFileDescriptor;
class CMxfOpAtomReaderPackage;
class CStream;

class CMxfOpAtomReader : public CMxfSinglePackageReader {
public:
    CMxfOpAtomReader(CMxfOpAtomReaderPackage* package, CStream* stream);
    ~CMxfOpAtomReader() override;

    const MxfUL& GetOperationalPattern() override;
    int GetMaterialPackage() override;

    CStream* GetStream() const; // reference added
    // The descriptor of the track's essence (reference added); null for the
    // reader that parses a file.
    CMxfFileDescriptor* GetEssenceDescriptor() const;
    // Its Essence Container label; the zero label without a descriptor.
    MxfUL GetEssenceContainer() const;
    // The container the track's essence element wraps its body in (the
    // caller's reference); null for the file reader and unknown essence.
    CMxfEssenceContainer* NewEssenceContainer() override;

protected:
    // A track reader: the file reader's state as it was when its track was found.
    CMxfOpAtomReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor);

    CMxfOpAtomReaderPackage* package = nullptr; // not owned
    CStream* stream = nullptr;
    RObject<CMxfFileDescriptor> descriptor;
};

class CMxfOpAtomPictureReader : public CMxfOpAtomReader {
public:
    CMxfOpAtomPictureReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor)
        : CMxfOpAtomReader(file, descriptor) {}
};

class CMxfOpAtomSoundReader : public CMxfOpAtomReader {
public:
    CMxfOpAtomSoundReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor, uint32_t track)
        : CMxfOpAtomReader(file, descriptor), trackId(track) {}
    // The material package's Track ID of the track.
    uint32_t GetTrackId() const { return trackId; }

private:
    uint32_t trackId;
};

class CMxfOpAtomDataReader : public CMxfOpAtomReader {
public:
    CMxfOpAtomDataReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor)
        : CMxfOpAtomReader(file, descriptor) {}
};

class CMxfOpAtomReaderPackage : public CObject {
public:
    // Reads one file of the set and adds its track.
    int Read(CStream* stream);

    CMxfOpAtomPictureReader* GetPictureTrack() const; // reference added
    CMxfOpAtomDataReader* GetDataTrack() const;       // reference added
    int GetSoundTrackCount() const { return static_cast<int>(sounds.size()); }
    // Reference added; null out of range. Ordered by material Track ID.
    CMxfOpAtomSoundReader* GetSoundTrack(int index) const;

private:
    friend class CMxfOpAtomReader;
    RObject<CMxfOpAtomPictureReader> picture;
    std::vector<RObject<CMxfOpAtomSoundReader>> sounds;
    RObject<CMxfOpAtomDataReader> data;
};

} // namespace Orvelle::Kiv
