#pragma once
// Readers of OP-Atom file sets: each file holds the essence of one track, and
// every file of a clip adds its track to one shared package.
#include "Media/Mxf/CMxfReader.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfDataElement;
class CMxfEssenceContainer;
class CMxfEssenceElement;
class CMxfFileDescriptor;
class CMxfOpAtomReaderPackage;
class CMxfPictureElement;
class CMxfSoundElement;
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
    // The container the track's body is read with (the caller's reference);
    // null for the file reader. Always a clip: an atom file's body is one
    // clip whatever wrapping its label names (ffmpeg labels its clips as
    // frame wrapped).
    CMxfEssenceContainer* NewEssenceContainer() override;
    // The track's essence element, made from its descriptor (reference
    // added); null for the reader that parses a file.
    CMxfEssenceElement* GetEssenceElement() const;

protected:
    // A track reader: the file reader's state as it was when its track was found.
    CMxfOpAtomReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor,
                     CMxfEssenceElement* element);

    CMxfOpAtomReaderPackage* package = nullptr; // not owned
    CStream* stream = nullptr;
    RObject<CMxfFileDescriptor> descriptor;
    RObject<CMxfEssenceElement> element;
};

class CMxfOpAtomPictureReader : public CMxfOpAtomReader {
public:
    CMxfOpAtomPictureReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor,
                            CMxfPictureElement* element);
    CMxfPictureElement* GetPictureElement() const; // reference added
};

class CMxfOpAtomSoundReader : public CMxfOpAtomReader {
public:
    CMxfOpAtomSoundReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor,
                          CMxfSoundElement* element, uint32_t track);
    CMxfSoundElement* GetSoundElement() const; // reference added
    // The material package's Track ID of the track.
    uint32_t GetTrackId() const { return trackId; }

private:
    uint32_t trackId;
};

class CMxfOpAtomDataReader : public CMxfOpAtomReader {
public:
    CMxfOpAtomDataReader(const CMxfOpAtomReader& file, CMxfFileDescriptor* descriptor,
                         CMxfDataElement* element);
    CMxfDataElement* GetDataElement() const; // reference added
};

class CMxfOpAtomReaderPackage : public CObject {
public:
    // Reads one file of the set and adds its track; a descriptor no essence
    // kind supports gives RESULT_NOT_SUPPORTED.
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
