#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <string>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CId3Tag;
class CMemoryStream;

// One frame of an ID3v2 tag. The object type is the frame ID as a
// four-character code (an ID3v2.2 ID in the three high bytes). Frame data are
// kept as read: no unsynchronisation, compression or encryption is undone.
class CId3Frame : public CObject {
public:
    // Reads the frame header at the stream's position and makes the frame; no
    // frame and 0 at padding (a zero byte where the ID begins).
    static int Read(CId3Tag* tag, CMemoryStream* stream, CId3Frame*& out);

    unsigned char GetFlags(int index) const { return flags[index & 1]; }

    // Bytes of the frame data, the header excluded.
    virtual int GetLength() const = 0;
    virtual int ReadData(CBinaryReader* reader, int length) = 0;
    virtual int WriteData(CBinaryWriter* writer) const = 0;

    // The size, the flags, then the data, in the layout of the tag's version.
    int Read(CId3Tag* tag, CBinaryReader* reader);
    // The ID, the size, the flags and the data, in the layout of the tag's version.
    int Write(CId3Tag* tag, CBinaryWriter* writer) const;

protected:
    explicit CId3Frame(uint32_t id) : CObject(id) {}

private:
    unsigned char flags[2] = {0, 0};
};

// A private frame ('PRIV'): an owner identifier and the owner's bytes.
class CId3PrivateFrame : public CId3Frame {
public:
    static constexpr uint32_t TypeId = FourCharCode("PRIV");

    CId3PrivateFrame();
    ~CId3PrivateFrame() override;

    // Null until set or read.
    const char* GetIdentifier() const { return hasIdentifier ? identifier.c_str() : nullptr; }
    int SetIdentifier(const char* value);
    // With a reference for the caller, or null.
    CByteArray* GetValue() const;
    // The first eight value bytes as a big-endian integer.
    int GetValue(int64_t& value) const;
    int SetValue(CByteArray* value);
    int SetValue(int64_t value);

    int GetLength() const override;
    int ReadData(CBinaryReader* reader, int length) override;
    int WriteData(CBinaryWriter* writer) const override;

private:
    bool hasIdentifier = false;
    std::string identifier;
    CByteArray* value = nullptr;
};

// An attached picture ('APIC').
class CId3AttachedPictureFrame : public CId3Frame {
public:
    static constexpr uint32_t TypeId = FourCharCode("APIC");
    // The picture type of a movie or video screen capture.
    static constexpr unsigned char DefaultPictureType = 16;

    CId3AttachedPictureFrame();
    ~CId3AttachedPictureFrame() override;

    unsigned char GetTextEncoding() const { return textEncoding; }
    const char* GetMimeType() const { return mimeType.c_str(); }
    int SetMimeType(const char* value);
    unsigned char GetPictureType() const { return pictureType; }
    void SetPictureType(unsigned char value) { pictureType = value; }
    // The description's bytes as stored, in the frame's text encoding.
    const std::string& GetDescription() const { return description; }
    // With a reference for the caller, or null.
    CByteArray* GetValue() const;
    int SetValue(CByteArray* value);

    int GetLength() const override;
    int ReadData(CBinaryReader* reader, int length) override;
    int WriteData(CBinaryWriter* writer) const override;

private:
    unsigned char textEncoding = 0;
    std::string mimeType;
    unsigned char pictureType = DefaultPictureType;
    std::string description;
    CByteArray* value = nullptr;
};

// Any other frame, held as its data bytes.
class CId3DarkFrame : public CId3Frame {
public:
    explicit CId3DarkFrame(uint32_t id);
    ~CId3DarkFrame() override;

    // With a reference for the caller, or null.
    CByteArray* GetData() const;
    int SetData(CByteArray* value);

    int GetLength() const override;
    int ReadData(CBinaryReader* reader, int length) override;
    int WriteData(CBinaryWriter* writer) const override;

private:
    CByteArray* data = nullptr;
};

} // namespace Orvelle::Kiv
