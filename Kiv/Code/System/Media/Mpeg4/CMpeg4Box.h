#pragma once

#include "CObject.h"
#include "_Guid.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;

// One box (atom) of an ISO base media or QuickTime file: the 8-byte header,
// the optional 64-bit size and the extended type of a 'uuid' box. Classes
// add their payload to GetSize and read and write it after the header.
class CMpeg4Box : public CObject {
public:
    // For writing: position -1, size 0.
    explicit CMpeg4Box(uint32_t type);
    // For reading, after the parent has read the size and type at position.
    CMpeg4Box(int64_t position, uint32_t size, uint32_t type);
    ~CMpeg4Box() override;

    bool IsType(uint32_t type) override;

    // The value for the size field; 1 asks for the 64-bit form.
    virtual uint32_t GetSize();
    // The 64-bit size written when GetSize answers 1.
    virtual uint64_t GetExtendedSize();
    virtual _Guid GetExtendedType();
    // Reads the rest of the box after the size and type.
    virtual int Read(CBinaryReader* reader);
    // Writes the whole box.
    virtual int Write(CBinaryWriter* writer);

    int64_t GetPosition() const { return position; }
    uint32_t GetBoxType() const { return boxType; }
    void SetType(uint32_t type) { boxType = type; }
    uint32_t GetSizeField() const { return size; }
    uint64_t GetLargeSize() const { return largeSize; }
    void SetExtendedType(const _Guid& value) { extendedType = value; }
    // Where the box ends: a size of 0 counts as the 8-byte header.
    int64_t GetNextPosition() const;
    // Header bytes of a box of this type with this size field.
    static int HeaderSize(uint32_t type, uint32_t sizeField);

    // Reads a child's size and type at the reader's position.
    static int ReadChildHeader(CBinaryReader* reader, int64_t* position, uint32_t* size, uint32_t* type);

protected:
    // Bytes between the reader's position and the extent, never more than the
    // stream holds after the position (so a claimed size past the end of the
    // data cannot make a table allocate it). Negative when past the extent.
    int64_t GetRemaining(CBinaryReader* reader) const;
    // Checks that a container's children ended exactly at its extent; logs
    // "<name>::Read: out of sync by %lld bytes" at the level otherwise.
    int CheckEnd(CBinaryReader* reader, const char* name, int level = 1) const;

    int64_t position;
    uint32_t size;
    uint64_t largeSize = 0;
    _Guid extendedType;

private:
    uint32_t boxType;
};

// A box with a version byte and 24 bits of flags after the header.
class CMpeg4FullBox : public CMpeg4Box {
public:
    CMpeg4FullBox(uint32_t type, uint8_t version, uint32_t flags);
    CMpeg4FullBox(int64_t position, uint32_t size, uint32_t type);

    uint32_t GetSize() override;
    uint64_t GetExtendedSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint8_t GetVersion() const { return version; }
    void SetVersion(uint8_t value) { version = value; }
    uint32_t GetFlags() const { return flags; }
    void SetFlags(uint32_t value) { flags = value & 0xFFFFFF; }

protected:
    uint8_t version = 0;
    uint32_t flags = 0;
};

// A box whose payload is passed over on reading and zeros on writing.
class CMpeg4SkipBox : public CMpeg4Box {
public:
    explicit CMpeg4SkipBox(uint64_t byteCount);
    CMpeg4SkipBox(uint64_t byteCount, uint32_t type);
    CMpeg4SkipBox(int64_t position, uint32_t size, uint32_t type);

    uint32_t GetSize() override;
    uint64_t GetExtendedSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // Passes over a box whose size and type the caller has just read at position.
    static int Skip(int64_t position, uint32_t size, uint32_t type, CBinaryReader* reader);
};

// 'ftyp': major brand, minor version and up to 16 compatible brands.
class CMpeg4FileType : public CMpeg4Box {
public:
    static constexpr int MaxBrands = 16;

    CMpeg4FileType();
    CMpeg4FileType(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetBrand() const { return brand; }
    void SetBrand(uint32_t value) { brand = value; }
    uint32_t GetVersion() const { return minorVersion; }
    void SetVersion(uint32_t value) { minorVersion = value; }
    int GetCompatibleBrandCount() const { return brandCount; }
    uint32_t GetCompatibleBrand(int index) const;
    // RESULT_ARRAY_FULL when 16 brands are held.
    int AddCompatibleBrand(uint32_t value);

private:
    uint32_t brand;
    uint32_t minorVersion = 0;
    uint32_t brands[MaxBrands] = {};
    int brandCount = 0;
};

// 'mdat': the header only; the writer puts the payload after it.
class CMpeg4MediaData : public CMpeg4Box {
public:
    CMpeg4MediaData();
    CMpeg4MediaData(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    uint64_t GetExtendedSize() override;
    void SetSize(uint64_t bytes);
};

// A box kept as the bytes after its header, written back unchanged; used for
// a child whose contents this layer does not take apart.
class CMpeg4OpaqueBox : public CMpeg4Box {
public:
    CMpeg4OpaqueBox(int64_t position, uint32_t size, uint32_t type);
    // For writing: a copy of the payload.
    CMpeg4OpaqueBox(uint32_t type, const unsigned char* bytes, int length);
    ~CMpeg4OpaqueBox() override;

    uint32_t GetSize() override;
    uint64_t GetExtendedSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetPayloadLength() const { return payloadLength; }
    const unsigned char* GetPayload() const { return payload; }

private:
    unsigned char* payload = nullptr;
    int payloadLength = 0;
};

} // namespace Orvelle::Kiv
