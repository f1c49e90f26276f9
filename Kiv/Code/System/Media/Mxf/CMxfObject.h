#pragma once
// KLV objects: a 16-byte key, a BER length and a value. Every pack, set, fill
// item and essence element of the MXF model derives from CMxfObject.
#include "CObject.h"
#include "Media/Mxf/MxfTypes.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CStream;
class CBinaryReader;
class CBinaryWriter;

// Longest value a pack, set or unknown KLV may hold (its 4-byte length field
// reaches no further), and of a fill item; longer ones are refused with
// kMxfObjectTooLarge before anything is allocated.
inline constexpr int64_t kMxfMaximumGroupLength = int64_t{1} << 24;
inline constexpr int64_t kMxfMaximumFillLength = int64_t{1} << 30;
inline constexpr int kMxfObjectTooLarge = -19441;

// Reads exactly count bytes: the count, RESULT_END_OF_STREAM when the stream
// ends first, or the stream's error.
int MxfReadFully(CStream* stream, unsigned char* data, int count);

class CMxfObject : public CObject {
public:
    ~CMxfObject() override;

    // Bytes of the BER length field this object writes (4: 0x83 and three bytes).
    virtual int GetLengthSize();
    virtual int64_t GetLength() = 0;
    // Key, length field and value.
    virtual int64_t GetSize();
    // Both record the stream's position as the object's position first.
    virtual int ReadKey(CStream* stream);
    virtual int WriteKey(CStream* stream);
    virtual int WriteLength(CStream* stream);
    // Length and value; the key has been read already.
    virtual int Read(CStream* stream) = 0;
    virtual int Write(CStream* stream) = 0;
    // True when the pattern (its 0xFF bytes are wildcards) matches the key.
    virtual bool Equals(const MxfUL& pattern);

    int64_t GetPosition() const { return position; }
    int SetPosition(int64_t value);
    const MxfUL& GetKey() const { return key; }
    unsigned char GetKeyByte(int n) const { return key.GetByte(n); }
    void SetKeyByte(int n, unsigned char v) { key.SetByte(n, v); }

    // The smallest BER length field for value: 1 below 128, ... 9 from 2^56.
    static int GetLengthSize(int64_t value);
    // value in exactly size bytes; RESULT_ARGUMENT_OUT_OF_RANGE for a negative
    // value, a size outside 1..9 or too small for the value (nothing written).
    static int WriteLength(CStream* stream, int size, int64_t value);
    // The key and value's length field of exactly size bytes, laid into header (room for
    // kMaximumHeaderSize): the count laid, or RESULT_ARGUMENT_OUT_OF_RANGE as WriteLength.
    static constexpr int kMaximumHeaderSize = 16 + 9;
    int LayHeader(unsigned char* header, int size, int64_t value) const;
    // Answers the field's size; RESULT_END_OF_STREAM when the stream ends in
    // it, RESULT_ERROR for a field longer than 9 bytes.
    static int ReadLength(CStream* stream, int& size, int64_t& value);
    static int ReadLength(CStream* stream, int64_t& value);
    static int ReadKeyAndLength(CStream* stream, MxfUL& key, int& size, int64_t& value);
    static int ReadKeyAndLength(CStream* stream, MxfUL& key, int64_t& value);

    // A new object for a key read from a file (the caller's reference): the
    // first matching of the known patterns decides; anything unknown is held
    // as a dark object.
    static CMxfObject* Create(const MxfUL& key);

protected:
    explicit CMxfObject(uint32_t type = 0);
    CMxfObject(uint32_t type, const MxfUL& key);

    int64_t position = -1;
    MxfUL key;
};

// A KLV whose value is a structure, parsed and built big-endian.
class CMxfGroup : public CMxfObject {
public:
    // Reads the whole value (below 16 MiB) and parses it.
    int Read(CStream* stream) override;
    int Write(CStream* stream) override;

    virtual int ReadValue(CByteArray* value);
    // Builds the value into an array of exactly GetLength bytes.
    virtual int WriteValue(CByteArray* value);
    virtual int ReadValue(CBinaryReader* reader) = 0;
    virtual int WriteValue(CBinaryWriter* writer) = 0;

protected:
    CMxfGroup(uint32_t type, const MxfUL& key) : CMxfObject(type, key) {}
};

} // namespace Orvelle::Kiv
