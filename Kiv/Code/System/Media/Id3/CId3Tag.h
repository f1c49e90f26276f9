#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CId3Frame;
class CStream;
template <typename T> class CList;

// An ID3v2 tag (versions 2.2, 2.3 and 2.4) at the start of a raw audio file:
// read to step over it, its frames kept; it can be written back. No footer is
// read and no unsynchronisation undone.
class CId3Tag : public CObject {
public:
    CId3Tag();
    ~CId3Tag() override;

    // A tag at the stream's position; on success the stream stands after it.
    // RESULT_FORMAT_ERROR when there is none.
    int Read(CStream* stream);
    int Write(CStream* stream) const;
    // The size the header states: the extended header and every frame with its header.
    int GetLength() const;
    // Appends the frame (a reference added).
    int AddFrame(CId3Frame* frame);
    // The frames in file order, with a reference for the caller.
    CList<CId3Frame>* GetFrames() const;

    unsigned char GetMajorVersion() const { return majorVersion; }
    void SetMajorVersion(unsigned char value) { majorVersion = value; }
    unsigned char GetRevision() const { return revision; }
    unsigned char GetFlags() const { return flags; }
    void SetFlags(unsigned char value) { flags = value; }
    bool IsUnsynchronized() const { return (flags & 0x80) != 0; }
    bool HasExtendedHeader() const { return (flags & 0x40) != 0; }
    bool IsExperimental() const { return (flags & 0x20) != 0; }
    bool HasFooter() const { return (flags & 0x10) != 0; }
    // With a reference for the caller, or null.
    CByteArray* GetExtendedHeader() const;
    int SetExtendedHeader(CByteArray* value);

    // Syncsafe integers: four bytes of seven bits each, most significant first.
    static int ReadInt32(CBinaryReader* reader, uint32_t& value);
    static int WriteInt32(CBinaryWriter* writer, uint32_t value);

private:
    unsigned char majorVersion = 4;
    unsigned char revision = 0;
    unsigned char flags = 0;
    CByteArray* extendedHeader = nullptr;
    CList<CId3Frame>* frames;
};

} // namespace Orvelle::Kiv
